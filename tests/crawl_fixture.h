// The starting point of the crawl tests: fresh indexes, a destination folder, an archive of their
// own, the test image-board server reached through http_proxy, and transfers and watches whose
// waits are short.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_testing.h"
#include "crawler/transfer_queue.h"
#include "crawler/transfer_testing.h"
#include "crawler/watch_testing.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/dedupe_fixture.h"
#include "tests/testing.h"

namespace testing_support {

// n bytes of an image: a JPEG signature, then bytes that differ with `seed`.
inline std::string Bytes(size_t n, char seed) {
  std::string s = Jpeg(std::string(n - 3, seed));
  for (size_t i = 3; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

/// The limits of a run, but with a hundredth of every wait between retries: 1, 2 and 4 s become
/// moments.
inline TTransferLimits ShortRetryWaits() {
  TTransferLimits limits;
  limits.RetryWaitScale = 0.01;
  return limits;
}

class Crawl : public DedupeTest {
 protected:
  void SetUp() override {
    DedupeTest::SetUp();
    RunOptions = TRunOptions();
    SetRunTransferLimitsForTesting(ShortRetryWaits());
    // A thousandth of every wait of a watch: 30 s become 30 ms.
    SetWatchWaitScaleForTesting(0.001);
    SetDiscardArchivePathForTesting(ArchivePath());
  }
  void TearDown() override {
    Hooks.OnProgress = nullptr;
    RunOptions = TRunOptions();
    SetRunTransferLimitsForTesting(TTransferLimits());
    SetDiscardArchivePathForTesting(std::string());
  }

  // Serves an image and returns its address.
  std::string ServeImage(const std::string& board, const std::string& name,
                         const std::string& body) {
    server.Put(BoardImage(board, name), body);
    return BoardImage(board, name);
  }
  std::string Dest(const std::string& name) const { return dest.path() + "\\" + name; }

  // Where the archive is kept for the test.
  std::string ArchivePath() const { return data / "brindle-crawler/archive.sqlite"; }

  ScopedTempDir data;
  ScopedTempDir site;
  const ScopedTempDir& dest = dir;
  TestBoardServer server{site.path()};
};

/// True for the lines logged as a link is taken up, in link order: "Downloading", "Skipping".
inline bool TakenUpLine(const std::string& line) {
  return line.rfind("Downloading ", 0) == 0 || line.rfind("Skipping ", 0) == 0;
}

/// Checks a crawl's lines against those a one-at-a-time crawl logs: equal with one transfer at
/// once; with several, the same lines, those of links taken up in the same order, and those of
/// images finished (failures, duplicates) in the same order too, since images finish in link
/// order whenever their replies arrive.
inline void ExpectLinesOfAOneAtATimeCrawl(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& expected) {
  if (RunOptions.TransfersAtOnce == 1) {
    EXPECT_EQ(lines, expected);
    return;
  }
  const auto split = [](const std::vector<std::string>& all, bool taken_up) {
    std::vector<std::string> part;
    for (const std::string& line : all)
      if (TakenUpLine(line) == taken_up) part.push_back(line);
    return part;
  };
  EXPECT_EQ(split(lines, true), split(expected, true));
  EXPECT_EQ(split(lines, false), split(expected, false));
}

}  // namespace testing_support
