/*
 * Runs ReadFolderField on real folders, files and links made in a temporary home, and compares the
 * exact lines of each refusal; an empty list means the folder is accepted. The home is passed as
 * an argument, so the home of the user running the tests plays no part. The tests need a POSIX
 * system: they call mkdir and symlink and expect /usr to exist.
 */
#include "run/folder_field.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/testing.h"

using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(ReadFolderField, TakesAnExistingFullPathAndSaysWhyAnythingElseIsRefused) {
  ScopedTempDir home;
  const std::string h = home.path();
  ASSERT_EQ(mkdir((home / "pics").c_str(), 0700), 0);
  // A folder whose name holds a backslash, beside the folder the path rules would read for it.
  ASSERT_EQ(mkdir((home / "x").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home / "x/y").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home / "x\\y").c_str(), 0700), 0);
  // Nothing named only/here exists beside this one, so without the check for backslashes it would
  // be reported as a missing folder.
  ASSERT_EQ(mkdir((home / "only\\here").c_str(), 0700), 0);
  WriteFile(home / "file.txt", "not a folder");
  const std::string backslash_line =
      "': a name in its path holds a backslash, which this program reads as a folder separator; "
      "rename the folder without one";
  struct Case {
    std::string text;
    std::string folder;  // as read
    std::vector<std::string> refusal;
  };
  // The second item is what Folder.Typed must hold, for refused texts too. Only the home prefix
  // may change in it: a slash, backslash or blank at the end stays as typed.
  const Case cases[] = {
      {h + "/pics", h + "/pics", {}},
      {h + "/pics/", h + "/pics/", {}},
      {"~/pics", h + "/pics", {}},
      {"~", h, {}},
      // Backslashes typed the Windows way, where no such name exists: the folder they mean.
      {h + "\\pics", h + "\\pics", {}},
      {"", "", {"No folder selected!"}},
      {"~pics",
       "~pics",
       {"A full path is needed for the folder, not '~pics': one that starts with "
        "/ (or with ~/ for your home folder)"}},
      {".",
       ".",
       {"A full path is needed for the folder, not '.': one that starts with / (or "
        "with ~/ for your home folder)"}},
      {"dl",
       "dl",
       {"A full path is needed for the folder, not 'dl': one that starts with / (or "
        "with ~/ for your home folder)"}},
      {"../x",
       "../x",
       {"A full path is needed for the folder, not '../x': one that starts with / "
        "(or with ~/ for your home folder)"}},
      {"C:\\img",
       "C:\\img",
       {"A full path is needed for the folder, not 'C:\\img': one that "
        "starts with / (or with ~/ for your home folder)"}},
      {h + "/x\\y", h + "/x\\y", {"Cannot use the folder '" + h + "/x\\y" + backslash_line}},
      {h + "/only\\here",
       h + "/only\\here",
       {"Cannot use the folder '" + h + "/only\\here" + backslash_line}},
      {h + "/pics ",
       h + "/pics ",
       {"Folder does not exist!",
        "Looked for '" + h + "/pics ': check it for a typo, or blanks at its ends"}},
      {"~/missing",
       h + "/missing",
       {"Folder does not exist!",
        "Looked for '" + h + "/missing': check it for a typo, or blanks at its ends"}},
      {h + "/file.txt", h + "/file.txt", {"Cannot use '" + h + "/file.txt': it is not a folder"}},
  };
  for (const Case& c : cases) {
    const TFolderField field = ReadFolderField(c.text, h);
    EXPECT_EQ(field.Folder.Typed, c.folder) << c.text;
    EXPECT_EQ(field.Refusal, c.refusal) << c.text;
  }
}

TEST(ReadFolderField, WithoutAHomeFolderATildeIsNotExpanded) {
  // Left as typed, the text does not start with "/", so it ends at the refusal for paths that are
  // not full.
  const TFolderField field = ReadFolderField("~/pics", "");
  EXPECT_EQ(field.Folder.Typed, "~/pics");
  ASSERT_EQ(field.Refusal.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the opening
  // words and leaves the rest of the line open.
  EXPECT_EQ(field.Refusal[0].rfind("A full path is needed", 0), 0u);
}

TEST(ReadFolderField, RefusesTheRootAndSystemFoldersHoweverTheyAreReached) {
  ScopedTempDir home;
  // The links lie in the user's own folder, so their paths look harmless as text; only resolving
  // them shows that they lead to the system.
  ASSERT_EQ(symlink("/usr", (home / "link-to-usr").c_str()), 0);
  ASSERT_EQ(symlink("/", (home / "link-to-root").c_str()), 0);
  // Target of the last check, where a link must be accepted.
  ASSERT_EQ(mkdir((home / "pics").c_str(), 0700), 0);
  // The second item is the part of the message that varies: "it is" for the root or a system
  // folder itself, "it lies in" for a folder below one. The rows reach the same places directly,
  // through "..", through links and through "~".
  const std::pair<std::string, std::string> cases[] = {
      {"/", "it is the root of the file system"},
      {"/usr", "it is the system folder /usr"},
      {"/usr/share/", "it lies in the system folder /usr"},
      {"/etc/../usr", "it is the system folder /usr"},
      {home / "link-to-usr", "it is the system folder /usr"},
      {home / "link-to-usr/share", "it lies in the system folder /usr"},
      {home / "link-to-root", "it is the root of the file system"},
      {"~/link-to-usr", "it is the system folder /usr"},
  };
  for (const auto& [text, where] : cases) {
    const TFolderField field = ReadFolderField(text, home.path());
    // The message names the path with the home expanded but the link unresolved, so the user can
    // recognise what was typed; the system folder it leads to stands in `where`.
    const std::string read = text[0] == '~' ? home.path() + text.substr(1) : text;
    EXPECT_EQ(field.Refusal,
              std::vector<std::string>{"Cannot use the folder '" + read + "': " + where +
                                       ", whose files are the system's own; choose a folder of "
                                       "your own"})
        << text;
  }
  // Reached through a link, a folder of the user's is the user's.
  ASSERT_EQ(symlink((home / "pics").c_str(), (home / "link-to-pics").c_str()), 0);
  EXPECT_TRUE(ReadFolderField(home / "link-to-pics", home.path()).Refusal.empty());
}
