#include "report/hooks.h"

#include <gtest/gtest.h>

namespace {

// What the window's hook saw of the run state when BeginRun called it.
struct SeenByHook {
  int calls = 0;
  int32_t abort_requested = -1;
  TRunKind kind = TRunKind::kCleanUp;
};
SeenByHook seen;

}  // namespace

TEST(BeginRun, StartsEveryRunFromTheSameStateBeforeTellingTheWindow) {
  OnRunStarted = [] {
    ++seen.calls;
    seen.abort_requested = AbortRequested;
    seen.kind = RunStats.Kind;
  };
  for (TRunKind kind : {TRunKind::kThreadCrawl, TRunKind::kBoardCrawl, TRunKind::kCleanUp}) {
    seen = SeenByHook();
    AbortRequested = 1;
    RunStats.Kind = TRunKind::kBoardCrawl;
    RunStats.Failed = 3;
    RunStats.ThreadsListed = 7;
    BeginRun(kind);
    EXPECT_EQ(AbortRequested, 0);
    EXPECT_EQ(RunStats.Kind, kind);
    EXPECT_EQ(RunStats.Failed, 0);
    EXPECT_EQ(RunStats.ThreadsListed, 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.abort_requested, 0);
    EXPECT_EQ(seen.kind, kind);
  }
  // Without a window nothing is told, and the run still starts clean.
  OnRunStarted = nullptr;
  seen = SeenByHook();
  AbortRequested = 1;
  BeginRun(TRunKind::kThreadCrawl);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(AbortRequested, 0);
  EXPECT_EQ(RunStats.Kind, TRunKind::kThreadCrawl);
}
