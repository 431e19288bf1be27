/*
 * Raises real signals at the installed handlers and checks both stages of a stop: the first is
 * only noted, the second deletes and exits. The noted signal number is never reset within a
 * process, so each case runs in a forked child. The child reports through its exit status, with a
 * different number for each failed step.
 */
#include "cli/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/hooks.h"
#include "tests/testing.h"

using namespace testing_support;

namespace {

// Runs `body` in a child process and returns how it ended: its exit status, or -signal.
int EndOfChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be flushed twice.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

TEST(Interrupt, TheFirstSignalOnlyAsksTheRunToStop) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    const int end = EndOfChild([signal_number] {
      InstallInterruptHandlers();
      AbortRequested = 0;
      if (InterruptSignal() != 0) return 10;
      ConsumeInterrupt();
      if (AbortRequested != 0) return 11;
      raise(signal_number);
      // The run sees it at its next report, not before.
      if (InterruptSignal() != signal_number || AbortRequested != 0) return 12;
      ConsumeInterrupt();
      return AbortRequested == 1 ? 0 : 13;
    });
    EXPECT_EQ(end, 0) << strsignal(signal_number);
  }
}

TEST(Interrupt, ASecondSignalRemovesTheTemporariesAndEndsAtOnce) {
  ScopedTempDir folder;
  const std::string temporary = folder / ".brindle-1.part";
  const std::string image = folder / "kept.jpg";
  WriteFile(temporary, "half an image");
  WriteFile(image, "a whole image");
  const std::pair<int, int> pairs[] = {{SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGINT, SIGHUP}};
  for (const auto& [first, second] : pairs) {
    // Written anew for each pair, since the previous child deleted it.
    WriteFile(temporary, "half an image");
    const int end = EndOfChild([&, first = first, second = second] {
      InstallInterruptHandlers();
      // Added after the fork, so only the child's list holds the path.
      CurrentDownloadPath.Add(temporary);
      raise(first);
      raise(second);
      return 99;  // never reached
    });
    // The second signal sets the status: SIGTERM, then SIGINT gives 128 + 2 = 130, not 143.
    EXPECT_EQ(end, 128 + second);
    EXPECT_FALSE(Exists(temporary));
    EXPECT_TRUE(Exists(image));
  }
}
