/*
 * Checks the progress line's wording and cut, then the rate meter's window, with plain values and
 * made-up moments instead of a clock or a terminal. The views are built by copying one another and
 * changing a few fields, so a change to an early one reaches those copied from it later.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

TEST(ProgressLine, ShowsTheThreadsImagesBytesAndRateOrThePageBeingFetched) {
  TProgressView images;
  images.Kind = TRunKind::kThreadCrawl;
  images.ImagesLinked = 40;
  images.ImagesDone = 12;
  images.BytesReceived = 3'400'000;
  TProgressView with_rate = images;
  with_rate.BytesPerSecond = 1'250'000;
  TProgressView one_image = images;
  one_image.ImagesLinked = 1;
  one_image.ImagesDone = 0;
  TProgressView board = with_rate;
  board.Kind = TRunKind::kBoardCrawl;
  board.ThreadsStarted = 2;
  board.ThreadsListed = 5;
  TProgressView page;
  page.Kind = TRunKind::kThreadCrawl;
  // Shown as 45%, since the fraction is cut to a whole percent and not rounded up to 46.
  page.PageFraction = 0.456f;
  TProgressView page_of_unknown_length = page;
  page_of_unknown_length.PageFraction = 0.0f;
  TProgressView catalog = page;
  catalog.Kind = TRunKind::kBoardCrawl;  // no thread started yet
  TProgressView waiting = images;
  // The image counts copied from the earlier view stay set, which shows that the wait hides them.
  waiting.NextCheckSeconds = 90;
  // The kind stays a thread crawl: here the counts of threads bring the "Thread 2 of 5" prefix,
  // not a board.
  TProgressView list = with_rate;
  list.ThreadsStarted = 2;
  list.ThreadsListed = 5;
  TProgressView list_of_one = list;
  // With a single thread listed the prefix goes away.
  list_of_one.ThreadsStarted = 1;
  list_of_one.ThreadsListed = 1;
  TProgressView several_waiting = list;
  several_waiting.NextCheckSeconds = 42;
  several_waiting.Watched = {3, "1004"};

  const std::pair<TProgressView, const char*> cases[] = {
      {images, "12 of 40 images, 3.4 MB"},
      {with_rate, "12 of 40 images, 3.4 MB at 1.2 MB/s"},
      {one_image, "0 of 1 image, 3.4 MB"},
      {board, "Thread 2 of 5: 12 of 40 images, 3.4 MB at 1.2 MB/s"},
      {page, "Fetching the page: 45%"},
      {page_of_unknown_length, "Fetching the page"},
      {catalog, "Fetching the page: 45%"},
      {waiting, "Next check in 1 min 30 s"},
      {list, "Thread 2 of 5: 12 of 40 images, 3.4 MB at 1.2 MB/s"},
      {list_of_one, "12 of 40 images, 3.4 MB at 1.2 MB/s"},
      {several_waiting, "3 threads watched, next check of 1004 in 42 s"},
  };
  for (const auto& [view, line] : cases) EXPECT_EQ(ProgressLine(view, 200), line);
}

TEST(ProgressLine, NeverOutgrowsTheTerminalSoThatItNeverWraps) {
  TProgressView view;
  view.Kind = TRunKind::kBoardCrawl;
  view.ThreadsStarted = 120;
  view.ThreadsListed = 150;
  view.ImagesLinked = 300;
  view.ImagesDone = 299;
  view.BytesReceived = 987'654'321;
  view.BytesPerSecond = 12'345'678;
  // Wide enough to leave the line uncut, so it serves as the reference for the cuts below.
  const std::string whole = ProgressLine(view, 1000);
  // The last two widths sit on either side of the limit: one byte short loses the last character,
  // the exact length loses nothing.
  for (size_t width : {size_t{0}, size_t{10}, whole.size() - 1, whole.size()}) {
    const std::string line = ProgressLine(view, width);
    EXPECT_EQ(line, whole.substr(0, width)) << width;
  }
}

TEST(RateMeter, FollowsTheLastSecondsOnceItHasSeenOne) {
  TRateMeter meter;
  EXPECT_LT(meter.BytesPerSecond(), 0);
  meter.Add(0.0, 0);
  meter.Add(0.5, 500'000);
  EXPECT_LT(meter.BytesPerSecond(), 0);  // half a second says little
  meter.Add(1.0, 1'000'000);
  // The span is now exactly one second, the shortest that gives a rate.
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 1'000'000);
  // Ten quiet seconds: the rate falls to what they saw, not to an average since the start.
  for (int tenth = 11; tenth <= 110; ++tenth) meter.Add(tenth / 10.0, 1'000'000);
  // The samples kept run from 8.0 to 11.0 s and all hold the same count, so the difference is 0.
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 0);
  // This sample moves the base to 9.0 s: 3,000,000 bytes over 3 seconds is about 1,000,000 a
  // second.
  meter.Add(12.0, 4'000'000);
  EXPECT_GT(meter.BytesPerSecond(), 0.9e6);
  EXPECT_LT(meter.BytesPerSecond(), 1.1e6);  // 3 MB over the last 3 seconds or so
}
