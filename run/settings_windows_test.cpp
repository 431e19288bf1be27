// Where the settings and the archive live on Windows, and the settings file rewritten in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/discard_archive.h"
#include "platform/fs.h"
#include "platform/fs_testing.h"
#include "platform/user_folders.h"
#include "run/settings.h"
#include "tests/settings_file_fixture.h"
#include "tests/testing.h"

using testing_support::ReadFile;
using testing_support::SettingsFile;
using testing_support::WriteFile;

namespace {

// The Windows folder, as the system names it (the last of the system's program folders).
std::string WindowsFolder() {
  const std::vector<std::string> system = fs::SystemProgramFolders();
  return system.empty() ? std::string() : system.back();
}

}  // namespace

TEST(SettingsPlaceOnWindows, BesideAPortableCopyElseInTheRoamingApplicationData) {
  const std::vector<std::string> system = fs::SystemProgramFolders();
  // Both Program Files folders, the user's own Programs folder and the Windows folder.
  ASSERT_EQ(system.size(), 4u);
  const std::string program_files = system[0];
  const std::string user_programs = system[2];
  const std::string windows = WindowsFolder();
  ASSERT_FALSE(windows.empty());
  const std::string roaming = "C:/Users/u/AppData/Roaming";
  const std::string user = roaming + "/Brindle Crawler/Config.ini";
  struct Case {
    std::string folder;
    bool writable;
    std::string path;
  };
  std::string shouting = program_files + "/Brindle Crawler";
  for (char& c : shouting) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const Case cases[] = {
      // A copy of its own, on any drive: the portable one.
      {"D:/Apps/Brindle", true, "D:/Apps/Brindle/Config.ini"},
      {"C:/Users/u/Downloads/brindle", true, "C:/Users/u/Downloads/brindle/Config.ini"},
      // Not writable: never beside it.
      {"D:/Apps/Brindle", false, user},
      // Installed: under Program Files, whatever the case of its letters, or the Windows folder.
      {program_files + "/Brindle Crawler", true, user},
      {shouting, true, user},
      {system[1] + "/Brindle Crawler", true, user},
      {windows + "/System32", true, user},
      // Installed for one user, in the Programs folder of the local application data, which that
      // user may write.
      {user_programs + "/Brindle Crawler", true, user},
      // Only the folder itself and what lies below it.
      {program_files + " Extra/Brindle", true, program_files + " Extra/Brindle/Config.ini"},
  };
  for (const Case& c : cases) {
    const TSettingsPlace place = {.ProgramFolder = c.folder,
                                  .ProgramFolderWritable = c.writable,
                                  .InstallPrefix = "",
                                  .ConfigHome = roaming,
                                  .Home = "C:/Users/u"};
    EXPECT_EQ(SettingsFilePath(place), c.path) << c.folder;
  }
}

TEST(SettingsPlaceOnWindows, TheUsersOwnProgramsFolderIsOneOfTheInstalledProgramFolders) {
  // Where an installer puts a program installed for one user: %LOCALAPPDATA%\Programs.
  const fs::UserEnvironment user = fs::CurrentUserEnvironment();
  ASSERT_FALSE(user.data_home.empty());
  const std::vector<std::string> system = fs::SystemProgramFolders();
  ASSERT_EQ(system.size(), 4u);
  EXPECT_EQ(system[2], user.data_home + "/Programs");
  const std::string folder = user.data_home + "/Programs/Brindle Crawler";
  EXPECT_TRUE(IsSystemFolder(folder, ""));
  // The local application data itself is not one.
  EXPECT_FALSE(IsSystemFolder(user.data_home + "/Brindle Crawler", ""));
}

TEST(SettingsPlaceOnWindows, TheArchiveLivesInTheLocalApplicationData) {
  EXPECT_EQ(DiscardArchivePath("C:/Users/u/AppData/Local", "C:/Users/u"),
            "C:/Users/u/AppData/Local/Brindle Crawler/archive.sqlite");
  EXPECT_EQ(DiscardArchivePath("C:\\Users\\u\\AppData\\Local", ""),
            "C:/Users/u/AppData/Local/Brindle Crawler/archive.sqlite");
  EXPECT_EQ(DiscardArchivePath("", "C:/Users/u"), "");
  // This process's own: the folder Windows names for the user.
  const fs::UserEnvironment user = fs::CurrentUserEnvironment();
  ASSERT_FALSE(user.data_home.empty());
  EXPECT_EQ(DiscardArchivePath(), user.data_home + "/Brindle Crawler/archive.sqlite");
  EXPECT_NE(user.config_home, user.data_home);
}

TEST_F(SettingsFile, ASaveReplacesTheFileOfAPortableCopyWithItsCrLfBytes) {
  ASSERT_TRUE(SettingsArePortable());
  WriteFile(dir / "Config.ini", "DirPath = D:\\old\r\n");
  SettingFolder = "D:\\new";
  EXPECT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile(dir / "Config.ini"),
            "DirPath = D:\\new\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
            "Keep = oldest\r\n");
  // Again, over the file just written; nothing else is left in the folder.
  SettingFolder = "D:\\newer";
  EXPECT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile(dir / "Config.ini").substr(0, 21), "DirPath = D:\\newer\r\nT");
  EXPECT_EQ(fs::ListDirectory(dir.path()).size(), 1u);
  SettingFolder.clear();
  LoadSettings();
  EXPECT_EQ(SettingFolder, "D:\\newer");
}

TEST_F(SettingsFile, AFolderNamedConfigIniIsNeverReplaced) {
  ASSERT_TRUE(fs::MakeFolders(dir / "Config.ini", 0700));
  EXPECT_EQ(SaveSettings(),
            "Settings cannot be saved to " + dir.path() + "/Config.ini: Is a directory");
  EXPECT_EQ(fs::FileType(dir / "Config.ini"), fs::kDirectory);
}
