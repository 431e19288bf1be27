#include "platform/paths.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(fs::SystemFolderHolding(c.input), c.expected) << c.input;
}

TEST(SystemFolderRefusal, SaysWhichSystemFolderInOneLineAndNothingForOthers) {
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
