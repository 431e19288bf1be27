#include "report/hooks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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
  Hooks.OnRunStarted = [] {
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
    ThreadImages = {12, 5};
    BeginRun(kind);
    EXPECT_EQ(AbortRequested, 0);
    EXPECT_EQ(RunStats.Kind, kind);
    EXPECT_EQ(RunStats.Failed, 0);
    EXPECT_EQ(RunStats.ThreadsListed, 0);
    EXPECT_EQ(ThreadImages.Linked, 0);
    EXPECT_EQ(ThreadImages.Done, 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.abort_requested, 0);
    EXPECT_EQ(seen.kind, kind);
  }
  // Without a window nothing is told, and the run still starts clean.
  Hooks.OnRunStarted = nullptr;
  seen = SeenByHook();
  AbortRequested = 1;
  BeginRun(TRunKind::kThreadCrawl);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(AbortRequested, 0);
  EXPECT_EQ(RunStats.Kind, TRunKind::kThreadCrawl);
}

namespace {

// A fresh folder under the system's temporary directory, for files the set notes.
std::string MakeFolder() {
  char pattern[] = "/tmp/brindle-report-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(DownloadsInFlight, NotesAsManyTemporariesAsACrawlHoldsAndForgetsThemOneByOne) {
  TDownloadsInFlight set;
  // Written the Windows way as the crawl writes them, noted as the file system reads them.
  EXPECT_TRUE(set.Add("/d\\a.part"));
  EXPECT_TRUE(set.Add("/d/b.part"));
  EXPECT_EQ(set.Paths(), (std::vector<std::string>{"/d/a.part", "/d/b.part"}));
  set.Remove("/d/a.part");
  EXPECT_EQ(set.Paths(), std::vector<std::string>{"/d/b.part"});
  set.Remove("/d/unknown.part");
  EXPECT_EQ(set.Count(), 1);
  for (int i = 1; i < kMaxDownloadsInFlight; ++i)
    EXPECT_TRUE(set.Add("/d/" + std::to_string(i) + ".part")) << i;
  EXPECT_FALSE(set.Add("/d/one-too-many.part"));
  EXPECT_FALSE(TDownloadsInFlight().Add("/" + std::string(5000, 'x')));  // past any path buffer
  set.Remove("/d/b.part");
  EXPECT_TRUE(set.Add("/d/in-the-freed-slot.part"));
  EXPECT_EQ(set.Count(), kMaxDownloadsInFlight);
}

TEST(DownloadsInFlight, ATerminationSignalRemovesEveryTemporaryNotedAndNothingElse) {
  const std::string folder = MakeFolder();
  ASSERT_FALSE(folder.empty());
  const std::string noted[] = {folder + "/1.part", folder + "/2.part", folder + "/3.part"};
  const std::string taken = folder + "/2.jpg", other = folder + "/keep.jpg";
  for (const std::string& path : noted) Touch(path);
  Touch(other);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallTerminationHandlers();
      for (const std::string& path : noted) CurrentDownloadPath.Add(path);
      // One took its final name and was forgotten: the signal must not remove it.
      rename(noted[1].c_str(), taken.c_str());
      CurrentDownloadPath.Remove(noted[1]);
      raise(signal_number);
      _exit(3);  // not reached: the handler ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number;
    EXPECT_FALSE(Exists(noted[0]) || Exists(noted[2])) << signal_number;
    EXPECT_TRUE(Exists(taken) && Exists(other)) << signal_number;
    for (const std::string& path : {noted[0], noted[2]}) Touch(path);
    rename(taken.c_str(), noted[1].c_str());
  }
  for (const std::string& path : {noted[0], noted[1], noted[2], other}) unlink(path.c_str());
  rmdir(folder.c_str());
}
