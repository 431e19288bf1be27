/*
 * Pins the exact text of the one-line report on a finished run and of the byte counts inside it.
 * The RunSummary tests fill TRunStats values by hand, often copying one and changing a few fields,
 * then compare whole sentences from a table, so a change of wording, punctuation or clause order
 * fails. The kind of run picks the opening: a TRunStats left at its default kind gives the "files
 * scanned" line, the two crawl kinds give the "images downloaded" line. Clauses for rarer events,
 * such as folders not read, are expected only when their counts are above zero.
 */
#include "report/run_summary.h"

#include <gtest/gtest.h>

TEST(FormatBytes, ReadsAsPeopleCountBytes) {
  // Units step by 1000, with one decimal from KB upwards. The choice of unit follows the rounded
  // figure: 999949 reads 999.9 KB, but 999950 would round to 1000.0 KB and so must read 1.0 MB.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},           {999, "999 B"},     {1000, "1.0 KB"},        {12345, "12.3 KB"},
      {999949, "999.9 KB"}, {999950, "1.0 MB"}, {224000000, "224.0 MB"}, {1234567890, "1.2 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

TEST(RunSummary, SaysWhatEachKindOfRunDid) {
  // The kept figure is not set anywhere here: 270 downloaded less 30 discarded gives the 240
  // expected. The 2 trashed files are told apart and do not lower it.
  TRunStats thread;
  thread.Kind = TRunKind::kThreadCrawl;
  thread.ImagesDownloaded = 270;
  thread.BytesWritten = 224000000;
  thread.DuplicatesDiscarded = 30;
  thread.DuplicatesTrashed = 2;
  TRunStats board = thread;
  board.Kind = TRunKind::kBoardCrawl;
  board.ThreadsListed = 15;
  board.ThreadsStarted = 12;
  board.Skipped = 4;
  board.Failed = 1;
  // Same kind as the first case, but with thread counts set: those counts, not the kind, bring in
  // the "5 of 5 threads crawled" opening.
  TRunStats list = board;
  list.Kind = TRunKind::kThreadCrawl;
  list.ThreadsListed = 5;
  list.ThreadsStarted = 5;
  // Checks the singular "1 image" and "1 copy". The one download was itself a discarded copy, so 1
  // - 1 leaves 0 kept, and with no bytes written the size reads 0 B.
  TRunStats one;
  one.Kind = TRunKind::kThreadCrawl;
  one.ImagesDownloaded = 1;
  one.DuplicatesDiscarded = 1;
  TRunStats clean;
  clean.FilesScanned = 1234;
  clean.DuplicatesTrashed = 5;
  clean.BytesTrashed = 12300000;
  // The default TRunStats in the last row still says that 0 duplicates were moved, but drops the
  // size in brackets.
  const std::pair<TRunStats, const char*> cases[] = {
      {thread,
       "270 images downloaded (224.0 MB): 240 kept, 30 copies discarded; 0 skipped, 0 failed; 2 "
       "files moved to the trash."},
      {board,
       "12 of 15 threads crawled, 270 images downloaded (224.0 MB): 240 kept, 30 copies "
       "discarded; 4 skipped, 1 failed; 2 files moved to the trash."},
      {list,
       "5 of 5 threads crawled, 270 images downloaded (224.0 MB): 240 kept, 30 copies "
       "discarded; 4 skipped, 1 failed; 2 files moved to the trash."},
      {one, "1 image downloaded (0 B): 0 kept, 1 copy discarded; 0 skipped, 0 failed."},
      {clean, "1234 files scanned, 5 duplicates moved to the trash (12.3 MB)."},
      {TRunStats(), "0 files scanned, 0 duplicates moved to the trash."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}

TEST(RunSummary, SaysWhatWasDeletedForGoodAndWhichFoldersWereNotRead) {
  // Only where it happened: files deleted for good (a run that deletes for good),
  // and folders the scan could not read.
  TRunStats clean;
  // With nothing in the trash, the deleted count carries the noun itself: "1 duplicate deleted for
  // good".
  clean.FilesScanned = 1;
  clean.DuplicatesDeletedForGood = 1;
  clean.BytesFreed = 1100000;
  // With both counts set, the noun is said once, beside the trashed files, and the deleted ones
  // follow as a bare "2 deleted for good". Each count keeps its own size: 2000 bytes for the
  // trash, 1100000 freed.
  TRunStats clean_both = clean;
  clean_both.DuplicatesTrashed = 3;
  clean_both.BytesTrashed = 2000;
  clean_both.DuplicatesDeletedForGood = 2;
  clean_both.FoldersUnread = 3;
  // The crawl line calls them files where the scan line calls them duplicates.
  TRunStats crawl;
  crawl.Kind = TRunKind::kThreadCrawl;
  crawl.DuplicatesDeletedForGood = 4;
  crawl.FoldersUnread = 1;
  TRunStats crawl_both = crawl;
  crawl_both.DuplicatesTrashed = 1;
  crawl_both.DuplicatesDeletedForGood = 1;
  const std::pair<TRunStats, const char*> cases[] = {
      {clean, "1 file scanned, 1 duplicate deleted for good (1.1 MB freed)."},
      {clean_both,
       "1 file scanned, 3 duplicates moved to the trash (2.0 KB), 2 deleted for good (1.1 MB "
       "freed), 3 folders not read."},
      {crawl,
       "0 images downloaded (0 B): 0 kept, 0 copies discarded; 0 skipped, 0 failed; 4 files "
       "deleted for good, 1 folder not read."},
      {crawl_both,
       "0 images downloaded (0 B): 0 kept, 0 copies discarded; 0 skipped, 0 failed; 1 file moved "
       "to the trash, 1 deleted for good, 1 folder not read."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}

TEST(RunSummary, CountsTheDuplicatesNoTrashCouldTakeLast) {
  // Duplicates that stay for want of a trash follow a semicolon at the very end, and the pronoun
  // goes with the count: 3 gives "them", 1 gives "it".
  TRunStats clean;
  clean.FilesScanned = 10;
  clean.DuplicatesTrashed = 2;
  clean.BytesTrashed = 2000;
  clean.DuplicatesKeptWithoutTrash = 3;
  // An unread folder joins the part before the semicolon, so the kept duplicate still closes the
  // line.
  TRunStats clean_one = clean;
  clean_one.DuplicatesKeptWithoutTrash = 1;
  clean_one.FoldersUnread = 1;
  TRunStats crawl;
  crawl.Kind = TRunKind::kThreadCrawl;
  crawl.ImagesDownloaded = 1;
  crawl.BytesWritten = 10;
  crawl.DuplicatesKeptWithoutTrash = 2;
  const std::pair<TRunStats, const char*> cases[] = {
      {clean,
       "10 files scanned, 2 duplicates moved to the trash (2.0 KB); 3 duplicates kept: no trash "
       "could take them."},
      {clean_one,
       "10 files scanned, 2 duplicates moved to the trash (2.0 KB), 1 folder not read; 1 duplicate "
       "kept: no trash could take it."},
      {crawl,
       "1 image downloaded (10 B): 1 kept, 0 copies discarded; 0 skipped, 0 failed; 2 duplicates "
       "kept: no trash could take them."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}

TEST(RunSummary, CountsAPageThatCouldNotBeFetchedAsAFailure) {
  // A thread gone, or no network, ends the run with status 1: its line does not say "0 failed".
  TRunStats gone;
  // Failed stays 0 here; the page alone makes the line say "1 failed".
  gone.Kind = TRunKind::kThreadCrawl;
  gone.PagesFailed = 1;
  TRunStats board;
  board.Kind = TRunKind::kBoardCrawl;
  board.ThreadsListed = 3;
  board.ThreadsStarted = 3;
  board.ImagesDownloaded = 5;
  board.BytesWritten = 5000;
  board.DuplicatesDiscarded = 2;
  board.Skipped = 1;
  // Failed images and failed pages are added up: 2 + 1 gives the "3 failed" expected.
  board.Failed = 2;
  board.PagesFailed = 1;
  // The copy keeps its one failed page. No file was trashed or deleted, so the unread folders
  // follow the failures after a comma, without the semicolon that opens a clause about files.
  TRunStats one_each = gone;
  one_each.ImagesDownloaded = 1;
  one_each.BytesWritten = 1;
  one_each.FoldersUnread = 2;
  const std::pair<TRunStats, const char*> cases[] = {
      {gone, "0 images downloaded (0 B): 0 kept, 0 copies discarded; 0 skipped, 1 failed."},
      {board,
       "3 of 3 threads crawled, 5 images downloaded (5.0 KB): 3 kept, 2 copies discarded; 1 "
       "skipped, 3 failed."},
      {one_each,
       "1 image downloaded (1 B): 1 kept, 0 copies discarded; 0 skipped, 1 failed, 2 folders not "
       "read."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}

TEST(RunSummary, SaysHowManyTheFiltersLeftOutOnlyWhereTheyLeftAnyOut) {
  TRunStats crawl;
  crawl.Kind = TRunKind::kThreadCrawl;
  crawl.ImagesDownloaded = 2;
  crawl.BytesWritten = 3000;
  crawl.Skipped = 1;
  // A figure of its own: the 12 left out neither raise the 1 skipped nor lower the 2 kept.
  crawl.FilteredOut = 12;
  crawl.DuplicatesTrashed = 1;
  TRunStats one = crawl;
  one.FilteredOut = 1;
  one.DuplicatesTrashed = 0;
  // Differs from the case before only in FilteredOut, so the missing filter clause is the single
  // change between the two lines.
  TRunStats none = one;
  none.FilteredOut = 0;
  const std::pair<TRunStats, const char*> cases[] = {
      {crawl,
       "2 images downloaded (3.0 KB): 2 kept, 0 copies discarded; 1 skipped, 0 failed, 12 left out "
       "by the filters; 1 file moved to the trash."},
      {one,
       "2 images downloaded (3.0 KB): 2 kept, 0 copies discarded; 1 skipped, 0 failed, 1 left out "
       "by the filters."},
      {none, "2 images downloaded (3.0 KB): 2 kept, 0 copies discarded; 1 skipped, 0 failed."},
  };
  for (const auto& [stats, line] : cases) EXPECT_EQ(RunSummary(stats), line);
}
