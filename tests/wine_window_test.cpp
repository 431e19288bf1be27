// The Windows window program (brindle-crawler.exe) started under Wine on the X server and driven
// through it with the keyboard, as a user of the Windows desktop would. The folder of the Windows
// programs comes from BRINDLE_WINDOWS_PROGRAMS, which scripts/test-windows.sh sets with the Wine
// prefix it makes; without it the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/testing.h"
#include "tests/x11_driver.h"

using namespace testing_support;

namespace {

const char kTitle[] = "Brindle Image Crawler";

// Wine shows the Linux root as drive Z:, with backslashes.
std::string WindowsPath(const std::string& linux_path) {
  std::string path = "Z:" + linux_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A portable copy of brindle-crawler.exe in a folder of its own (its settings beside it),
// started by Wine; killed at the end of the test if it did not end by itself.
class WineProgram {
 public:
  explicit WineProgram(const std::string& folder) {
    const char* programs = std::getenv("BRINDLE_WINDOWS_PROGRAMS");
    const std::string executable = folder + "/brindle-crawler.exe";
    std::filesystem::copy_file(std::string(programs) + "/brindle-crawler.exe", executable,
                               std::filesystem::copy_options::overwrite_existing);
    output_path_ = folder + "/output.txt";
    pid_ = fork();
    if (pid_ == 0) {
      const int output = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(output, 1);
      dup2(output, 2);
      const char* wine = access("/usr/bin/wine", X_OK) == 0 ? "/usr/bin/wine" : "wine";
      execlp(wine, wine, executable.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~WineProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WineProgram(const WineProgram&) = delete;
  WineProgram& operator=(const WineProgram&) = delete;

  /// The exit status once the program ends within `seconds`, else -1000.
  int WaitForExit(double seconds) {
    int status = -1000;
    WaitFor(
        [&] {
          int raw = 0;
          if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
          exited_ = true;
          status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2000;
          return true;
        },
        seconds);
    return status;
  }
  /// What Wine and the program wrote to the console.
  std::string Output() const { return ReadFile(output_path_); }

 private:
  std::string output_path_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Wine's screen scale for the programs started while the object lives: Windows' "Scale" setting,
// in dots per inch (96 is 100%); back to 96 at the end.
class ScopedWineScale {
 public:
  explicit ScopedWineScale(int dots_per_inch) { ok_ = Set(dots_per_inch); }
  ~ScopedWineScale() { Set(96); }
  ScopedWineScale(const ScopedWineScale&) = delete;
  ScopedWineScale& operator=(const ScopedWineScale&) = delete;
  bool ok() const { return ok_; }

 private:
  static bool Set(int dots_per_inch) {
    const std::string command =
        "wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t "
        "REG_DWORD /d " +
        std::to_string(dots_per_inch) + " /f >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  bool ok_ = false;
};

class WineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("BRINDLE_WINDOWS_PROGRAMS"))
      GTEST_SKIP() << "the Windows programs are tested under Wine by scripts/test-windows.sh";
  }
};

}  // namespace

TEST_F(WineWindow, OpensWithItsTitleItsIconAndTheClientAreaOfTheLinuxWindow) {
  ScopedTempDir install;
  WineProgram program(install.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 60)) << program.Output();
  // Windows' large and small icons at 96 dots per inch, which Wine hands the X server.
  EXPECT_EQ(x.IconWidths(), (std::vector<int>{32, 16}));
  // Wine's top-level X window is the client area, with no window manager to frame it.
  const ScreenRect area = x.FramedRect();
  EXPECT_EQ(area.width, 800);
  EXPECT_EQ(area.height, 410);
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
}

TEST_F(WineWindow, TheFolderButtonOpensWindowsFolderPickerAndEscapeClosesIt) {
  ScopedTempDir install;
  WineProgram program(install.path());
  X11Driver main_window;
  ASSERT_TRUE(main_window.WaitForWindow(kTitle, 60)) << program.Output();
  // From the folder field, Tab reaches "..." and the space bar presses it.
  main_window.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
  main_window.Key("Tab");
  main_window.Key("space");
  // Windows' own folder picker (the common item dialog), titled with the window's request on
  // Windows and "Select Folder" by Wine's.
  X11Driver picker;
  const auto picker_shown = [&](double seconds) {
    return WaitFor(
        [&] {
          return picker.WaitForWindow("Choose a directory", 0) ||
                 picker.WaitForWindow("Select Folder", 0);
        },
        seconds);
  };
  ASSERT_TRUE(picker_shown(30)) << program.Output();
  picker.Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return !picker_shown(0); }, 10));
  // The window is still there, and still closes as it should.
  main_window.RequestClose();
  EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
}

TEST_F(WineWindow, AtOneAndAHalfAndTwiceTheScaleTheWindowGrowsWithItAndStaysOnTheScreen) {
  // The window is aware of each screen's scale: its 800 x 410 grow by the scale, as far as the
  // 1280 x 1024 screen leaves room beside a frame's allowance (16 x 48 at 100%).
  const struct {
    int dots_per_inch, width, height;
  } kScales[] = {{144, 1200, 615}, {192, 1280 - 32, 820}};
  for (const auto& scale : kScales) {
    SCOPED_TRACE(scale.dots_per_inch);
    ScopedWineScale scaled(scale.dots_per_inch);
    ASSERT_TRUE(scaled.ok());
    ScopedTempDir install;
    WineProgram program(install.path());
    X11Driver x;
    ASSERT_TRUE(x.WaitForWindow(kTitle, 60)) << program.Output();
    const ScreenRect area = x.FramedRect();
    EXPECT_EQ(area.width, scale.width);
    EXPECT_EQ(area.height, scale.height);
    x.RequestClose();
    EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
  }
}

TEST_F(WineWindow, AThreadTypedIntoTheWindowAndRunWithAltRArrivesInAFolderOfDriveZ) {
  ScopedTempDir install, site, images;
  TestBoardServer server(site.path());  // Wine's programs inherit its http_proxy
  std::string page;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
    const std::string address = BoardImage("nat", name);
    // 3.jpg is 1.jpg again: the window discards the copy it downloaded.
    server.Put(address, Jpeg(name == std::string("3.jpg") ? "1.jpg" : name));
    page += ImageLink(address);
  }
  server.Put(ThreadPageAddress("nat", "55"), page);
  std::filesystem::create_directory(images / "Pictures");

  WineProgram program(install.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 60)) << program.Output();
  // The folder field has the focus at the start; a Windows path is taken as typed. Eight tabs
  // on (past "...", the three boxes, Keep, Filters and the board list) is the thread id, where
  // BOARD/NUMBER chooses the board too.
  x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
  x.Type(WindowsPath(images.path() + "/Pictures"));
  for (int i = 0; i < 8; ++i) x.Key("Tab");
  x.Type("nat/55");
  x.Chord("Alt_L", "r");
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).size() == 2; }, 30)) << program.Output();
  EXPECT_EQ(ListTree(images.path()),
            (std::vector<std::string>{"Pictures/1.jpg", "Pictures/2.jpg"}));
  EXPECT_EQ(ReadFile(images / "Pictures/2.jpg"), Jpeg("2.jpg"));
  // The settings of a portable copy: beside the program, Windows' line ends, the typed folder.
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadFile(install / "Config.ini")
                   .find("DirPath = " + WindowsPath(images.path() + "/Pictures") + "\r\n") == 0;
      },
      10))
      << ReadFile(install / "Config.ini");
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
}

TEST_F(WineWindow, EnterInTheThreadFieldRunsAndEscapeCancelsLeavingNoPartialImage) {
  ScopedTempDir install, site, images;
  TestBoardServer server(site.path());
  // One image that trickles in for about 20 seconds.
  const std::string slow = BoardImage("nat", "1.jpg");
  server.Put(slow, Jpeg(std::string(400 * 1024, 's')));
  Routes routes;
  routes[slow] = Route().Chunk(1024).Delay(0.05);
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "55"), ImageLink(slow));
  WriteFile(install / "Config.ini", "DirPath = " + WindowsPath(images.path()) + "\r\n");
  WineProgram program(install.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 60)) << program.Output();
  x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
  // In the thread id field, BOARD/NUMBER chooses the board too; Enter there is Run!.
  for (int i = 0; i < 8; ++i) x.Key("Tab");
  x.Type("nat/55");
  x.Key("Return");
  ASSERT_TRUE(WaitFor([&] { return TemporaryFiles(images.path()).size() == 1; }, 30))
      << ListTree(images.path()).size();
  x.Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return ListTree(images.path()).empty(); }, 15))
      << ListTree(images.path()).size();
  // The window stays, and still ends as it should.
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
}

TEST_F(WineWindow, ACleanUpRunFromTheWindowSendsTheDuplicateToTheRecycleBin) {
  ScopedTempDir install, images;
  WriteFile(images / "a.jpg", "the same picture");
  WriteFile(images / "a (1).jpg", "the same picture");
  WriteFile(images / "b.jpg", "another picture");
  // No thread id saved: no board is selected, so Run! only cleans the folder.
  WriteFile(install / "Config.ini", "DirPath = " + WindowsPath(images.path()) + "\r\n");
  // Wine keeps a Recycle Bin only where the desktop's trash folder is there already.
  std::filesystem::create_directories(TrashFolder() + "/files");
  std::filesystem::create_directories(TrashFolder() + "/info");
  WineProgram program(install.path());
  X11Driver x;
  ASSERT_TRUE(x.WaitForWindow(kTitle, 60)) << program.Output();
  x.Click(WINDOW_FOLDER_FIELD_X, WINDOW_FOLDER_FIELD_Y);
  x.Chord("Alt_L", "r");
  EXPECT_TRUE(WaitFor([&] { return !Exists(images / "a (1).jpg"); }, 30)) << program.Output();
  EXPECT_EQ(ListTree(images.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  // Wine's Recycle Bin is the Linux desktop's trash, in the test program's own home.
  EXPECT_EQ(ListTree(TrashFolder() + "/files"), std::vector<std::string>{"a (1).jpg"});
  EXPECT_EQ(ReadFile(TrashFolder() + "/files/a (1).jpg"), "the same picture");
  x.RequestClose();
  EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
}
