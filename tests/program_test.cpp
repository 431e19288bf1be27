// The program started as its own process, driven through the X server like a user's desktop.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/testing.h"
#include "tests/window_manager.h"
#include "tests/x11_driver.h"

using namespace testing_support;

namespace {

const char kTitle[] = "Brindle Image Crawler";

// An unprivileged user, to whom a folder of root's is read-only as an installed program's is.
constexpr uid_t kNobody = 65534;

// What else a start of the program may need.
struct Launch {
  std::vector<std::string> args;
  std::vector<std::string> unset_env;
  /// Runs in the new process, as root, before anything else; false ends it.
  std::function<bool()> prepare;
  /// The path the program is started by, when the copy is to be reached by another one.
  std::string exec_path;
};

// The program copied into a folder of its own and started from another working directory;
// with `as_nobody`, started as an unprivileged user with the environment `env` added.
class Program {
 public:
  Program(const std::string& folder, const std::string& working_directory, bool as_nobody = false,
          const std::vector<std::pair<std::string, std::string>>& env = {},
          const Launch& launch = {}) {
    executable_ = folder + "/brindle-crawler";
    std::filesystem::copy_file(BRINDLE_PROGRAM, executable_,
                               std::filesystem::copy_options::overwrite_existing);
    stdout_path_ = folder + "/stdout.txt";
    stderr_path_ = folder + "/stderr.txt";
    const std::string exec_path = launch.exec_path.empty() ? executable_ : launch.exec_path;
    std::vector<const char*> argv = {exec_path.c_str()};
    for (const std::string& arg : launch.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
      dup2(open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
      if (launch.prepare && !launch.prepare()) _exit(124);
      if (chdir(working_directory.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      for (const std::string& name : launch.unset_env) unsetenv(name.c_str());
      if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(125);
      execv(exec_path.c_str(), const_cast<char* const*>(argv.data()));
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
  std::string Stderr() const { return ReadFile(stderr_path_); }
  void Signal(int signal_number) const { kill(pid_, signal_number); }

 private:
  std::string executable_, stdout_path_, stderr_path_;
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
            "dirpath = " + images.path() + "\nTHREADID=\nRecursive = 2\nSelections = 5\n");
  WriteFile(elsewhere / "Config.ini", "DirPath = /nowhere\r\n");

  Program program(install.path(), elsewhere.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  // No board is selected (without a saved thread id, the saved index names no board), so Run
  // only cleans the saved folder, subfolders included, and saves what the panel shows.
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  const std::string saved =
      "DirPath = " + images.path() +
      "\r\nThreadID = \r\nRecursive = 1\r\nSelections = 0\r\nKeep = oldest\r\n";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(install / "Config.ini") == saved; }, 10))
      << ReadFile(install / "Config.ini");
  EXPECT_EQ(ListTree(images.path()).size(), 1u);
  EXPECT_EQ(ReadFile(elsewhere / "Config.ini"), "DirPath = /nowhere\r\n");

  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_EQ(program.Stdout(), "");  // the event loop never returned by itself
}

namespace {

// The program in the middle of downloading a thread into `images`: the first image is in, the
// three after it trickle in at once for about 20 seconds.
class DownloadingProgram {
 public:
  static constexpr size_t kInFlight = 3;

  DownloadingProgram(const std::string& images) : server_(site_.path()) {
    const std::string done = BoardImage("nat", "1.jpg");
    server_.Put(done, Jpeg("finished before"));
    std::string page = ImageLink(done);
    Routes routes;
    for (size_t i = 2; i < 2 + kInFlight; ++i) {
      const std::string slow = BoardImage("nat", std::to_string(i) + ".jpg");
      server_.Put(slow, Jpeg(std::string(400 * 1024, static_cast<char>('a' + i))));
      routes[slow] = Route().Chunk(1024).Delay(0.05);
      page += ImageLink(slow);
    }
    server_.Put(ThreadPageAddress("nat", "55"), page);
    server_.SetRoutes(routes);
    WriteFile(install_ / "Config.ini", "DirPath = " + images + "\r\nThreadID = 55\r\n");
    program_ = std::make_unique<Program>(install_.path(), install_.path());
    if (!x_.WaitForWindow(kTitle, 20)) return;
    x_.Click(WINDOW_FIRST_BOARD_X, WINDOW_FIRST_BOARD_Y);
    x_.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
    started_ = WaitFor(
        [&] { return Exists(images + "/1.jpg") && TemporaryFiles(images).size() == kInFlight; },
        15);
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

TEST(Program, ClosingOrTerminatingDuringDownloadsRemovesEveryPartialImage) {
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
    ASSERT_EQ(TemporaryFiles(images.path()).size(), DownloadingProgram::kInFlight);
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

namespace {

// A folder the unprivileged user may enter and read but not write, as /usr/bin is to a user.
void OpenToEveryone(const std::string& folder) {
  chmod(folder.c_str(), 0755);
}

}  // namespace

TEST(Program, AnInstalledCopyKeepsItsSettingsInTheUsersConfigurationFolder) {
  // The X server's key, readable by the unprivileged user.
  ScopedTempDir x_key;
  OpenToEveryone(x_key.path());
  const char* xauthority = std::getenv("XAUTHORITY");
  std::vector<std::pair<std::string, std::string>> base_env;
  if (xauthority) {
    std::filesystem::copy_file(xauthority, x_key / "Xauthority");
    chmod((x_key / "Xauthority").c_str(), 0644);
    base_env.push_back({"XAUTHORITY", x_key / "Xauthority"});
  }
  struct Case {
    const char* label;
    bool config_home_set;
    const char* settings;  // relative to the user's home
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME unset", false, ".config/brindle-crawler/Config.ini"},
      {"XDG_CONFIG_HOME set", true, "elsewhere/brindle-crawler/Config.ini"},
  };
  for (const Case& c : cases) {
    ScopedTempDir install, home, images;
    OpenToEveryone(install.path());
    OpenToEveryone(images.path());
    chown(home.path().c_str(), kNobody, kNobody);
    auto env = base_env;
    env.push_back({"HOME", home.path()});
    if (c.config_home_set) env.push_back({"XDG_CONFIG_HOME", home / "elsewhere"});
    const std::string settings = home / c.settings;
    const auto start_and_run = [&](const std::string& folder_to_type) {
      Program program(install.path(), install.path(), /*as_nobody=*/true, env);
      X11Driver x;
      ASSERT_TRUE(x.WaitForWindow(kTitle, 20)) << c.label;
      if (!folder_to_type.empty()) {
        x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
        x.Type(folder_to_type);
      }
      x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
      EXPECT_TRUE(WaitFor(
          [&] { return ReadFile(settings).find("Selections = ") != std::string::npos; }, 10))
          << c.label;
      x.RequestClose();
      EXPECT_EQ(program.WaitForExit(10), 0) << c.label;
    };
    start_and_run(images.path());
    EXPECT_EQ(ReadFile(settings), "DirPath = " + images.path() +
                                      "\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
                                      "Keep = oldest\r\n")
        << c.label;
    EXPECT_FALSE(Exists(install / "Config.ini")) << c.label;
    // Started again, it shows what it saved: a thread id written in since is saved back.
    WriteFile(settings, "DirPath = " + images.path() + "\r\nThreadID = 4242\r\n");
    start_and_run("");
    EXPECT_EQ(ReadFile(settings), "DirPath = " + images.path() +
                                      "\r\nThreadID = 4242\r\nRecursive = 0\r\nSelections = 0\r\n"
                                      "Keep = oldest\r\n")
        << c.label;
  }
}

TEST(Program, AReadOnlyProgramFolderIsNoPortableCopyEvenWithASettingsFileInIt) {
  ScopedTempDir x_key, install, home, images;
  std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.path()}};
  if (const char* xauthority = std::getenv("XAUTHORITY")) {
    OpenToEveryone(x_key.path());
    std::filesystem::copy_file(xauthority, x_key / "Xauthority");
    chmod((x_key / "Xauthority").c_str(), 0644);
    env.push_back({"XAUTHORITY", x_key / "Xauthority"});
  }
  OpenToEveryone(install.path());
  chmod(images.path().c_str(), 0777);
  chown(home.path().c_str(), kNobody, kNobody);
  // Root's file beside the program, readable but not writable by the user, names another folder.
  const std::string beside = "DirPath = /nowhere\r\n";
  WriteFile(install / "Config.ini", beside);
  const std::string users = home / ".config/brindle-crawler/Config.ini";
  WriteFile(users, "DirPath = " + images.path() + "\r\n");
  std::filesystem::permissions(home.path(), std::filesystem::perms::all);
  chown((home / ".config").c_str(), kNobody, kNobody);
  chown((home / ".config/brindle-crawler").c_str(), kNobody, kNobody);
  chown(users.c_str(), kNobody, kNobody);
  WriteFile(images / "a.jpg", "twin");
  WriteFile(images / "b.jpg", "twin");
  chmod((images / "a.jpg").c_str(), 0666);
  chmod((images / "b.jpg").c_str(), 0666);

  Program program(install.path(), install.path(), /*as_nobody=*/true, env);
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  // The folder came from the user's own settings: the clean-up of it ran, and they were saved.
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 1; }, 10));
  EXPECT_TRUE(
      WaitFor([&] { return ReadFile(users).find("Selections = 0") != std::string::npos; }, 10));
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_EQ(ReadFile(install / "Config.ini"), beside);
}

TEST(Program, AnInstalledCopyRunAsRootKeepsItsSettingsInRootsConfigurationFolder) {
  // /opt of the program's own view of the file system (a mount namespace of its own) is a folder
  // of this test: an installed copy in /opt/brindle, in a folder root may write, as /usr/bin is.
  ScopedTempDir opt, home, images;
  ASSERT_TRUE(fs::MakeFolders(opt / "brindle", 0755));
  WriteFile(images / "a.jpg", "twin");
  WriteFile(images / "b.jpg", "twin");
  const std::string opt_folder = opt.path();
  Launch launch;
  launch.exec_path = "/opt/brindle/brindle-crawler";
  launch.prepare = [opt_folder] {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(opt_folder.c_str(), "/opt", nullptr, MS_BIND, nullptr) == 0;
  };
  std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.path()}};
  Program program(opt / "brindle", images.path(), /*as_nobody=*/false, env, launch);
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20)) << program.Stderr();
  x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
  x.Type(images.path());
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  const std::string settings = home / ".config/brindle-crawler/Config.ini";
  EXPECT_TRUE(WaitFor([&] { return Exists(settings); }, 10));
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 1; }, 10));
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_EQ(ReadFile(settings), "DirPath = " + images.path() +
                                    "\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
                                    "Keep = oldest\r\n");
  EXPECT_FALSE(Exists(opt / "brindle/Config.ini"));
}

TEST(Program, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
  const char kLine[] =
      "Brindle Image Crawler needs a graphical display; for the command line use brindle-crawl\n";
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Case cases[] = {
      {"no DISPLAY", {}},
      {"a DISPLAY nobody serves", {{"DISPLAY", ":4321"}}},
  };
  for (const Case& c : cases) {
    ScopedTempDir folder;
    Launch launch;
    launch.unset_env = {"WAYLAND_DISPLAY"};
    if (c.env.empty()) launch.unset_env.push_back("DISPLAY");
    Program program(folder.path(), folder.path(), false, c.env, launch);
    EXPECT_EQ(program.WaitForExit(10), 1) << c.label;
    EXPECT_EQ(program.Stderr(), kLine) << c.label;
    EXPECT_EQ(program.Stdout(), "") << c.label;
    EXPECT_EQ(ListTree(folder.path()),
              (std::vector<std::string>{"brindle-crawler", "stderr.txt", "stdout.txt"}))
        << c.label;  // no settings file, nothing else
  }
}

TEST(Program, VersionIsPrintedBeforeAnyDisplayIsNeeded) {
  ScopedTempDir folder;
  Launch launch;
  launch.args = {"--version"};
  launch.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  Program program(folder.path(), folder.path(), false, {}, launch);
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_EQ(program.Stdout(), std::string("brindle-crawler ") + BRINDLE_VERSION + "\n");
  EXPECT_EQ(program.Stderr(), "");
}

TEST(Program, ACopyInAFolderOfItsOwnShowsItsIcon) {
  ScopedTempDir folder;  // no icon files anywhere near it
  Program program(folder.path(), folder.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  EXPECT_EQ(x.IconWidths(), (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
}

TEST(Program, OnASmallScreenAtTwiceTheScaleTheWindowFitsAndTheKeyboardRunsIt) {
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display().empty());
  Openbox window_manager(screen.display());
  ASSERT_TRUE(window_manager.Running()) << screen.display();
  ScopedTempDir install, images;
  WriteFile(images / "a.jpg", "twin");
  WriteFile(images / "b.jpg", "twin");
  WriteFile(install / "Config.ini", "DirPath = " + images.path() + "\r\n");
  Program program(install.path(), install.path(), false,
                  {{"DISPLAY", screen.display()}, {"GDK_SCALE", "2"}});
  X11Driver x(screen.display());
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20)) << program.Stderr();
  ASSERT_TRUE(x.WaitForFocus(10));  // placed and given the focus by the window manager
  const ScreenRect frame = x.FramedRect();
  ASSERT_GT(frame.width, 0);
  EXPECT_GE(frame.x, 0);
  EXPECT_GE(frame.y, 0);
  EXPECT_LE(frame.x + frame.width, 800);
  EXPECT_LE(frame.y + frame.height, 600);
  // From the folder field, which has the focus at the start, Tab reaches Run! (the panel scrolls
  // to it, past "...", the three boxes, the Keep choice, Filters, the board list and the thread
  // id) and the space bar clicks it: the folder is cleaned.
  for (int i = 0; i < 9; ++i) x.Key("Tab");
  x.Key("space");
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 1; }, 10));
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
}

TEST(Program, TheKeepChoiceMadeInTheWindowLeavesTheNewerCopyAndHoldsAtTheNextStart) {
  ScopedTempDir install, images;
  const auto put_pair = [&](const std::string& older, const std::string& newer) {
    WriteFile(images / older, "the same picture " + older);
    WriteFile(images / newer, "the same picture " + older);
    return SetFileTime(images / older, 100) && SetFileTime(images / newer, 200);
  };
  // The shorter, older name is the copy the default would keep.
  ASSERT_TRUE(put_pair("d.png", "d (1).png"));
  WriteFile(install / "Config.ini", "DirPath = " + images.path() + "\r\n");
  {
    Program program(install.path(), install.path());
    X11Driver x;
    ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
    // From the folder field by the keyboard: "...", the three boxes, the choice; one entry down
    // is "newest". Then Run!, with no board chosen: the folder is cleaned.
    x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
    for (int i = 0; i < 5; ++i) x.Key("Tab");
    x.Key("Down");
    x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
    EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 1; }, 10));
    EXPECT_EQ(ListTree(images.path()), std::vector<std::string>{"d (1).png"});
    const std::string settings = ReadFile(install / "Config.ini");
    EXPECT_EQ(settings.substr(settings.find("Selections")), "Selections = 0\r\nKeep = newest\r\n");
    x.RequestClose();
    EXPECT_EQ(program.WaitForExit(10), 0);
  }
  // Started again, the window keeps the newest copy of a new pair without being told.
  ASSERT_TRUE(put_pair("e.png", "e (1).png"));
  Program program(install.path(), install.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 20));
  x.Click(WINDOW_RUN_BUTTON_X, WINDOW_RUN_BUTTON_Y);
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 2; }, 10));
  EXPECT_EQ(ListTree(images.path()), (std::vector<std::string>{"d (1).png", "e (1).png"}));
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(10), 0);
}
