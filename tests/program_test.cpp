// The program started as its own process, driven through the X server like a user's desktop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/testing.h"
#include "tests/x11_driver.h"

using namespace testing_support;

namespace {

const char kTitle[] = "Brindle Image Crawler";

// The program copied into a folder of its own and started from another working directory.
class Program {
 public:
  Program(const std::string& folder, const std::string& working_directory) {
    executable_ = folder + "/brindle-crawler";
    std::filesystem::copy_file(BRINDLE_PROGRAM, executable_);
    stdout_path_ = folder + "/stdout.txt";
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      if (chdir(working_directory.c_str()) != 0) _exit(126);
      execl(executable_.c_str(), executable_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// The exit status once the process ends within `seconds`, else -1000.
  int WaitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
      }
      usleep(20 * 1000);
    }
    return -1000;
  }
  std::string Stdout() const { return ReadFile(stdout_path_); }
  void Signal(int signal_number) const { kill(pid_, signal_number); }

 private:
  std::string executable_, stdout_path_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace

TEST(Program, ReadsItsOwnSettingsWhereverStartedAndEndsWithStatusZeroOnClose) {
  ScopedTempDir install, elsewhere, images;
  WriteFile(images / "a.jpg", "same picture");
  WriteFile(images / "sub/b.jpg", "same picture");
  // Hand-edited: other key case, LF line ends, a subfolder value of 2, a board index.
  WriteFile(install / "Config.ini",
            "dirpath = " + images.path() + "\nTHREADID=777\nRecursive = 2\nSelections = 5\n");
  WriteFile(elsewhere / "Config.ini", "DirPath = /nowhere\r\n");

  Program program(install.path(), elsewhere.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  // No board is selected (the saved one is not restored), so Run only cleans the saved folder,
  // subfolders included, and saves what the panel shows.
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  const std::string saved =
      "DirPath = " + images.path() + "\r\nThreadID = 777\r\nRecursive = 1\r\nSelections = 0\r\n";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(install / "Config.ini") == saved; }, 10))
      << ReadFile(install / "Config.ini");
  EXPECT_EQ(ListTree(images.path()).size(), 1u);
  EXPECT_EQ(ReadFile(elsewhere / "Config.ini"), "DirPath = /nowhere\r\n");

  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_EQ(program.Stdout(), "");  // the event loop never returned by itself
}

namespace {

// The program in the middle of downloading the second image of a thread into `images`, which
// trickles in for about 20 seconds.
class DownloadingProgram {
 public:
  DownloadingProgram(const std::string& images) : server_(site_.path()) {
    const std::string done = BoardImage("nat", "1.jpg"), slow = BoardImage("nat", "2.jpg");
    server_.Put(done, Jpeg("finished before"));
    server_.Put(slow, Jpeg(std::string(400 * 1024, 's')));
    server_.Put(ThreadPageAddress("nat", "55"), ImageLink(done) + ImageLink(slow));
    server_.SetRoutes("{\"" + slow + "\": {\"chunk\": 1024, \"delay\": 0.05}}");
    WriteFile(install_ / "Config.ini", "DirPath = " + images + "\r\nThreadID = 55\r\n");
    program_ = std::make_unique<Program>(install_.path(), install_.path());
    if (!x_.WaitForWindow(kTitle, 20)) return;
    x_.Click(WINDOW_FIRST_BOARD_X, WINDOW_FIRST_BOARD_Y);
    x_.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
    started_ = WaitFor([&] { return !TemporaryFiles(images).empty(); }, 15);
  }
  bool Started() const { return started_; }
  Program& program() { return *program_; }
  X11Driver& x() { return x_; }
  const ScopedTempDir& install() const { return install_; }

 private:
  ScopedTempDir install_, site_;
  TestBoardServer server_;  // the program inherits http_proxy
  X11Driver x_;
  std::unique_ptr<Program> program_;
  bool started_ = false;
};

}  // namespace

TEST(Program, ClosingOrTerminatingDuringADownloadRemovesThePartialImage) {
  const std::pair<const char*, int> endings[] = {
      {"close", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& [label, signal_number] : endings) {
    ScopedTempDir images;
    DownloadingProgram run(images.path());
    ASSERT_TRUE(run.Started()) << label;
    if (signal_number == 0) {
      run.x().RequestClose();
    } else {
      run.program().Signal(signal_number);
    }
    EXPECT_EQ(run.program().WaitForExit(10), 0) << label;
    EXPECT_EQ(ListTree(images.path()), std::vector<std::string>{"1.jpg"}) << label;
  }
}

TEST(Program, TheNextScanRemovesWhatAKilledDownloadLeftBehind) {
  ScopedTempDir images;
  {
    DownloadingProgram run(images.path());
    ASSERT_TRUE(run.Started());
    run.program().Signal(SIGKILL);  // as a power cut would: nothing can clean up
    EXPECT_EQ(run.program().WaitForExit(10), -2000);
    ASSERT_EQ(TemporaryFiles(images.path()).size(), 1u);
  }
  // Started again with no board selected, a run only cleans the folder, and with it the leftover.
  ScopedTempDir again;
  WriteFile(again / "Config.ini", "DirPath = " + images.path() + "\r\n");
  Program program(again.path(), again.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  EXPECT_TRUE(WaitFor([&] { return TemporaryFiles(images.path()).empty(); }, 10));
  EXPECT_EQ(ListTree(images.path()), std::vector<std::string>{"1.jpg"});
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
}
