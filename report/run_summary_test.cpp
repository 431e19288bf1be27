#include "report/run_summary.h"

#include <gtest/gtest.h>

TEST(FormatBytes, ReadsAsPeopleCountBytes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},           {999, "999 B"},     {1000, "1.0 KB"},        {12345, "12.3 KB"},
      {999949, "999.9 KB"}, {999950, "1.0 MB"}, {224000000, "224.0 MB"}, {1234567890, "1.2 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

TEST(RunSummary, SaysWhatEachKindOfRunDid) {
  TRunStats thread;
  thread.Kind = TRunKind::kThreadCrawl;
  thread.ImagesDownloaded = 270;
  thread.BytesWritten = 224000000;
  thread.DuplicatesDeleted = 30;
  TRunStats board = thread;
  board.Kind = TRunKind::kBoardCrawl;
  board.ThreadsListed = 15;
  board.ThreadsStarted = 12;
  board.Skipped = 4;
  board.Failed = 1;
  TRunStats one;
  one.Kind = TRunKind::kThreadCrawl;
  one.ImagesDownloaded = 1;
  one.DuplicatesDeleted = 1;
  TRunStats clean;
  clean.FilesScanned = 1234;
  clean.DuplicatesDeleted = 5;
  clean.BytesFreed = 12300000;
  const std::pair<TRunStats, const char*> cases[] = {
      {thread, "270 images downloaded (224.0 MB), 30 duplicates deleted, 0 skipped, 0 failed."},
      {board,
       "12 of 15 threads crawled: 270 images downloaded (224.0 MB), 30 duplicates deleted, "
       "4 skipped, 1 failed."},
      {one, "1 image downloaded (0 B), 1 duplicate deleted, 0 skipped, 0 failed."},
      {clean, "1234 files scanned, 5 duplicates deleted (12.3 MB freed)."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}
