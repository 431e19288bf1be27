// The settings file on Linux: its place among Linux's folders, and the modes, links, FIFOs and
// folders that may stand where it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "platform/fs_testing.h"
#include "platform/process.h"
#include "run/settings.h"
#include "tests/settings_file_fixture.h"
#include "tests/settings_reset.h"
#include "tests/testing.h"

using testing_support::ReadFile;
using testing_support::ResetSettings;
using testing_support::ScopedTempDir;
using testing_support::SettingsFile;
using testing_support::WriteFile;

TEST_F(SettingsFile, MissingFileOrADirectoryLeavesTheDefaults) {
  SettingFolder = "kept";
  LoadSettings();
  EXPECT_EQ(SettingFolder, "kept");
  ASSERT_EQ(mkdir((dir / "Config.ini").c_str(), 0700), 0);
  LoadSettings();
  EXPECT_EQ(SettingFolder, "kept");
  SaveSettings();  // cannot replace a directory; silently does nothing
  EXPECT_EQ(fs::FileType(dir / "Config.ini"), fs::kDirectory);
}

TEST_F(SettingsFile, ASpecialFileOfThatNameIsNeitherWaitedOnNorWritten) {
  struct Case {
    const char* label;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"FIFO", [] { ASSERT_EQ(mkfifo("Config.ini", 0600), 0); }},
      {"device", [] { ASSERT_EQ(symlink("/dev/null", "Config.ini"), 0); }},
      {"folder", [] { ASSERT_EQ(mkdir("Config.ini", 0700), 0); }},
  };
  for (const Case& c : cases) {
    c.make();
    SettingFolder = "/kept/in/memory";
    LoadSettings();  // returns at once instead of waiting for a writer
    SaveSettings();  // returns at once instead of waiting for a reader
    EXPECT_EQ(SettingFolder, "/kept/in/memory") << c.label;
    EXPECT_NE(fs::KindOf("Config.ini"), fs::EntryKind::kRegular) << c.label;
    rmdir("Config.ini");
    unlink("Config.ini");
  }
}

TEST(SettingsFilePath, BesideAPortableCopyElseInTheUsersConfigurationFolder) {
  struct Case {
    TSettingsPlace place;
    const char* path;
  };
  const char* const kUser = "/home/u/.config/brindle-crawler/Config.ini";
  const Case cases[] = {
      // A writable folder of its own: a portable copy, or the build tree.
      {{"/home/u/apps/brindle", true, "/usr/local", "", "/home/u"},
       "/home/u/apps/brindle/Config.ini"},
      {{"/usr-local-copy", true, "/usr/local", "", "/home/u"}, "/usr-local-copy/Config.ini"},
      // A folder it may not write, even one that holds a Config.ini already.
      {{"/home/u/apps/brindle", false, "/usr/local", "", "/home/u"}, kUser},
      // An installed copy, writable as it is for root: never beside itself.
      {{"/usr/bin", true, "/usr/local", "", "/root"}, "/root/.config/brindle-crawler/Config.ini"},
      {{"/usr/local/bin", true, "/usr/local", "", "/home/u"}, kUser},
      {{"/opt/brindle", true, "/usr/local", "", "/home/u"}, kUser},
      {{"/bin", true, "/usr/local", "", "/home/u"}, kUser},
      {{"/sbin", true, "/usr/local", "", "/home/u"}, kUser},
      {{"/home/u/.local/bin", true, "/home/u/.local/", "", "/home/u"}, kUser},
      // The user's configuration folder, as the XDG base directories have it.
      {{"/usr/bin", false, "/usr", "/cfg", "/home/u"}, "/cfg/brindle-crawler/Config.ini"},
      {{"/usr/bin", false, "/usr", "relative", "/home/u"}, kUser},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsFilePath(c.place), c.path) << c.place.ProgramFolder;
}

TEST(IsSystemFolder, CoversTheSystemTreesAndTheInstallPrefixOnly) {
  struct Case {
    const char* folder;
    const char* prefix;
    bool system;
  };
  const Case cases[] = {
      {"/usr", "", true},
      {"/usr/games", "", true},
      {"/opt/x/bin", "", true},
      {"/bin", "", true},
      {"/sbin", "", true},
      {"/usrx/bin", "", false},
      {"/optional", "", false},
      {"/home/u/bin", "", false},
      {"/home/u/.local/bin", "/home/u/.local", true},
      {"/home/u/.localx/bin", "/home/u/.local", false},
      {"/home/u/bin", "/", false},  // a prefix of "/" would make every folder a system one
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSystemFolder(c.folder, c.prefix), c.system) << c.folder << " " << c.prefix;
}

TEST_F(SettingsFile, ASaveThatFailsSaysWhereAndWhy) {
  ASSERT_EQ(mkdir("Config.ini", 0700), 0);
  EXPECT_EQ(SaveSettings(),
            "Settings cannot be saved to " + dir.path() + "/Config.ini: Is a directory");
  rmdir("Config.ini");
  EXPECT_EQ(SaveSettings(), "");
}

TEST_F(SettingsFile, ASymbolicLinkNamedConfigIniIsNeverWrittenThrough) {
  WriteFile(dir / "target.txt", "someone else's file");
  const std::string refusal =
      "Settings cannot be saved to " + dir.path() + "/Config.ini: it is a symbolic link";
  for (const char* target : {"target.txt", "created-through-the-link.txt"}) {
    ASSERT_EQ(symlink(target, "Config.ini"), 0);
    SettingFolder = "/pics";
    EXPECT_EQ(SaveSettings(), refusal) << target;
    EXPECT_EQ(fs::KindOf("Config.ini"), fs::EntryKind::kSymlink) << target;
    unlink("Config.ini");
  }
  EXPECT_EQ(ReadFile(dir / "target.txt"), "someone else's file");
  EXPECT_FALSE(testing_support::Exists(dir / "created-through-the-link.txt"));
}

TEST_F(SettingsFile, ASaveReplacesTheFileWholeAndLeavesNothingElseBehind) {
  WriteFile(dir / "Config.ini", "DirPath = /old\r\n");
  chmod("Config.ini", 0640);
  // A second name for the old file keeps the old bytes: the new ones went into a new file, so a
  // reader of the old one never saw it half rewritten.
  ASSERT_EQ(link("Config.ini", "old-name"), 0);
  SettingFolder = "/new";
  EXPECT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile(dir / "Config.ini"),
            "DirPath = /new\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
            "Keep = oldest\r\n");
  EXPECT_EQ(ReadFile(dir / "old-name"), "DirPath = /old\r\n");
  struct stat st;
  ASSERT_EQ(stat("Config.ini", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(fs::ListDirectory(dir.path()).size(), 2u);  // no temporary file left
}
