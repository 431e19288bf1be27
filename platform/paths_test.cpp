#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PathCase {
  const char* input;
  const char* expected;
};

}  // namespace

TEST(ForwardSlashes, TurnsEveryBackslashAndNothingElse) {
  const PathCase cases[] = {
      {"C:\\Pics\\a.jpg", "C:/Pics/a.jpg"},
      {"\\\\server\\", "//server/"},  // doubled, and at both ends
      {"Duplicate detected at /p\\2.jpg.", "Duplicate detected at /p/2.jpg."},
      {"no separator: C: x", "no separator: C: x"},
      {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::ForwardSlashes(c.input), c.expected) << c.input;
}

TEST(NormalisePath, FollowsTheWindowsPathRules) {
  const PathCase cases[] = {
      {"C:\\Pics\\a.jpg", "C:/Pics/a.jpg"},
      {"C:", "C:/"},
      {"C:dir", "C:/dir"},
      {"C:dir\\sub", "C:/dir/sub"},
      {"C:/already", "C:/already"},
      {"C:\\", "C:/"},
      {"//server", "//server/"},
      {"\\\\server", "//server/"},
      {"//server/share", "//server/share"},
      {"a::b", "a::b"},        // a doubled colon is left alone
      {"dir/C:x", "dir/C:x"},  // a slash before the colon
      {"/home/u/x:y", "/home/u/x:y"},
      {"rel/path", "rel/path"},
      {"", ""},
      {"C:/mixed\\sep/x", "C:/mixed/sep/x"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::NormalisePath(c.input), c.expected) << c.input;
}

TEST(IsRootPath, KnowsTheThreeKindsOfRoot) {
  for (const char* root : {"/", "C:/", "//server/"}) EXPECT_TRUE(fs::IsRootPath(root)) << root;
  for (const char* other :
       {"", "C:", "C:/Pics", "C:/Pics/", "/tmp/", "//server", "//server/share/", "//", "dir/C:/"})
    EXPECT_FALSE(fs::IsRootPath(other)) << other;
}

TEST(TrimFolderPath, DropsOneTrailingSlashExceptAtRoots) {
  const PathCase cases[] = {
      {"C:/Pics", "C:/Pics"},
      {"C:/Pics/", "C:/Pics"},
      {"C:\\Pics\\", "C:/Pics"},
      {"C:\\", "C:/"},
      {"C:/", "C:/"},
      {"/", "/"},
      {"//server/", "//server/"},
      {"//server/share/", "//server/share"},
      {"/tmp/x//", "/tmp/x/"},
      {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::TrimFolderPath(c.input), c.expected) << c.input;
}

TEST(FolderOfExecutable, CutsAtTheLastSeparatorKeepingADriveRoot) {
  const PathCase cases[] = {
      {"/opt/brindle/brindle-crawler", "/opt/brindle"},
      {"C:\\Apps\\crawler.exe", "C:/Apps"},
      {"C:\\crawler.exe", "C:/"},
      {"/crawler", "/"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::FolderOfExecutable(c.input), c.expected);
}

TEST(SystemFolderHolding, RefusesTheRootAndTheSystemTreesButOnlyTheTopOfVarAndOpt) {
  const PathCase cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/usr", "/usr"},
      {"/usr/", "/usr"},
      {"/usr/share/pixmaps", "/usr"},
      {"/usr/local", "/usr"},
      {"//usr//lib", "/usr"},
      {"/etc", "/etc"},
      {"/etc/ssl/certs", "/etc"},
      {"/bin", "/bin"},
      {"/sbin/x", "/sbin"},
      {"/lib", "/lib"},
      {"/lib32", "/lib32"},
      {"/lib64/x", "/lib64"},
      {"/libx32", "/libx32"},
      {"/boot/grub", "/boot"},
      {"/proc/self", "/proc"},
      {"/sys/class", "/sys"},
      {"/dev", "/dev"},
      {"/dev/shm", "/dev"},
      {"/var", "/var"},
      {"/var/", "/var"},
      {"/opt", "/opt"},
      // A user's own folders: under /var and /opt, and names that only begin like system ones.
      {"/var/www", ""},
      {"/var/www/pictures", ""},
      {"/opt/photos", ""},
      {"/usr2", ""},
      {"/usrlocal/x", ""},
      {"/library", ""},
      {"/libs", ""},
      {"/variable", ""},
      {"/home", ""},
      {"/home/u/usr", ""},
      {"/tmp", ""},
      {"/media/usb/etc", ""},
      {"", ""},
      {"usr", ""},
      {"relative/usr", ""},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(fs::LinuxSystemFolderHolding(c.input), c.expected) << c.input;
}

TEST(SystemFolderHolding, OnWindowsRefusesRootsAndTheTreesOfTheSystemFoldersInAnyCase) {
  const std::vector<std::string> system = {"C:\\Windows", "C:/Program Files",
                                           "C:/Program Files (x86)/", "D:/ProgramData"};
  const PathCase cases[] = {
      {"C:/", "C:/"},
      {"c:\\", "c:/"},
      {"D:", "D:/"},
      {"//server/share", "//server/share/"},
      {"//server/share/", "//server/share/"},
      {"//server", "//server/"},
      {"C:/Windows", "C:/Windows"},
      {"c:/windows/", "C:/Windows"},
      {"C:\\WINDOWS\\System32", "C:/Windows"},
      {"C://Windows//Temp", "C:/Windows"},
      {"C:/Program Files", "C:/Program Files"},
      {"C:/Program Files/App/pics", "C:/Program Files"},
      {"C:/Program Files (x86)/x", "C:/Program Files (x86)"},
      {"D:/ProgramData/x", "D:/ProgramData"},
      // A user's own folders, and names that only begin like system ones.
      {"C:/Users/u/Pictures", ""},
      {"C:/Windows.old", ""},
      {"C:/WindowsApps2", ""},
      {"C:/Program Files2/x", ""},
      {"C:/ProgramData/x", ""},  // ProgramData is on D: here
      {"//server/share/pics", ""},
      {"/usr", ""},
      {"", ""},
      {"pics", ""},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(fs::WindowsSystemFolderHolding(c.input, system), c.expected) << c.input;
}

TEST(SystemFolderRefusal, SaysWhichSystemFolderInOneLineAndNothingForOthers) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux's system folders; the Windows side's are tested in fs_windows_test.cpp";
#endif
  const std::string tail = ", whose files are the system's own; choose a folder of your own";
  struct Case {
    const char* typed;
    const char* resolved;
    std::string line;
  };
  const Case cases[] = {
      {"/", "/", "Cannot use the folder '/': it is the root of the file system" + tail},
      {"/usr", "/usr", "Cannot use the folder '/usr': it is the system folder /usr" + tail},
      {"/tmp/link-to-usr", "/usr",
       "Cannot use the folder '/tmp/link-to-usr': it is the system folder /usr" + tail},
      {"/tmp/link-to-usr/share", "/usr/share",
       "Cannot use the folder '/tmp/link-to-usr/share': it lies in the system folder /usr" + tail},
      {"/var/", "/var", "Cannot use the folder '/var/': it is the system folder /var" + tail},
      // Nothing resolved (it went meanwhile): the path as typed decides.
      {"/etc/x", "", "Cannot use the folder '/etc/x': it lies in the system folder /etc" + tail},
      {"/tmp/link-to-home", "/home/u", ""},
      {"/var/www", "/var/www", ""},
      {"/home/u/pics", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fs::SystemFolderRefusal(c.typed, c.resolved), c.line) << c.typed;
}

TEST(NameRefusal, EverySystemRefusesWhatNamesNoFile) {
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                  std::string("a/b"), std::string("a\0b", 3)})
    EXPECT_TRUE(fs::PortableNameRefusal(name).has_value()) << name;
  for (const std::string& name : {std::string("CON"), std::string("a:b"), std::string("end."),
                                  std::string(300, 'x'), std::string("caf\xE9")})
    EXPECT_FALSE(fs::PortableNameRefusal(name).has_value()) << name;
}

TEST(NameRefusal, WindowsRefusesDevicesTrailingDotsAndItsForbiddenCharacters) {
  const struct {
    std::string name;
    const char* reason;  // nullptr: taken as it is
  } cases[] = {
      {"CON", "Windows reserves the name CON for a device"},
      {"con.jpg", "Windows reserves the name con for a device"},
      {"Nul.tar.gz", "Windows reserves the name Nul for a device"},
      {"aux .png", "Windows reserves the name aux for a device"},
      {"COM1.jpg", "Windows reserves the name COM1 for a device"},
      {"lpt9", "Windows reserves the name lpt9 for a device"},
      {"COM0", "Windows reserves the name COM0 for a device"},
      {"COM\xC2\xB9.jpg", "Windows reserves the name COM\xC2\xB9 for a device"},
      {"lpt\xC2\xB3", "Windows reserves the name lpt\xC2\xB3 for a device"},
      {"CONIN$", "Windows reserves the name CONIN$ for a device"},
      {"name.", "Windows does not allow a name to end in a dot"},
      {"name ", "Windows does not allow a name to end in a space"},
      {"a:b.jpg", "Windows does not allow ':' in a name"},
      {"what?.jpg", "Windows does not allow '?' in a name"},
      {"a*b", "Windows does not allow '*' in a name"},
      {"a\"b", "Windows does not allow '\"' in a name"},
      {"<a>", "Windows does not allow '<' in a name"},
      {"a|b", "Windows does not allow '|' in a name"},
      {"a\\b", "Windows does not allow '\\' in a name"},
      {"a\tb", "Windows does not allow the control character <09> in a name"},
      {"a\x1F", "Windows does not allow the control character <1F> in a name"},
      {"caf\xE9.jpg", "the name is not UTF-8"},
      {"\xED\xA0\x80.jpg", "the name is not UTF-8"},
      {"a/b", "the name holds a slash"},
      {"..", "the name .. stands for a folder"},
      {std::string(255, 'x') + "\xE4\xB8\xAD",
       "the name is longer than Windows allows (255 UTF-16 units)"},
      // Close to a device or to a refused form, and yet an ordinary name.
      {"CONSOLE.jpg", nullptr},
      {"COM10", nullptr},
      {"LPT", nullptr},
      {"COM\xC2\xB4", nullptr},
      {"xCON", nullptr},
      {".hidden", nullptr},
      {"a.b.c", nullptr},
      {"\xE4\xB8\xAD\xE6\x96\x87.jpg", nullptr},
      {"a\x7F"
       "b",
       nullptr},
      {std::string(256, 'x'), "the name is longer than Windows allows (255 UTF-16 units)"},
      {std::string(255, 'x'), nullptr},
      // 300 bytes, and yet 100 UTF-16 units: Windows counts units, not bytes.
      {[] {
         std::string name;
         for (int i = 0; i < 100; ++i) name += "\xE4\xB8\xAD";
         return name;
       }(),
       nullptr},
      {std::string(127, 'x') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", nullptr},  // 131 units
  };
  for (const auto& c : cases) {
    const std::optional<std::string> refusal = fs::WindowsNameRefusal(c.name);
    if (c.reason) {
      EXPECT_EQ(refusal.value_or("(taken)"), c.reason) << c.name;
    } else {
      EXPECT_FALSE(refusal.has_value()) << c.name << ": " << *refusal;
    }
  }
}
