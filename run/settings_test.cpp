/*
 * Checks the text form of the settings in both directions: integers and whole byte strings go
 * straight to the parser, while the SettingsFile tests save a Config.ini, compare its bytes and
 * load it back. The settings are globals, and a parse overwrites only those whose keys it meets,
 * so values left by an earlier step stay in force unless ResetSettings comes between. The expected
 * bytes are spelled out in full, so a change in the order, spacing or line ends that
 * FormatSettings produces fails here.
 */
#include "run/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "platform/fs_testing.h"
#include "platform/process.h"
#include "tests/settings_file_fixture.h"
#include "tests/settings_reset.h"
#include "tests/testing.h"

using testing_support::ReadFile;
using testing_support::ResetSettings;
using testing_support::ScopedTempDir;
using testing_support::SettingsFile;
using testing_support::WriteFile;

// Reading takes one optional sign, then one optional base mark, then digits up to the first
// character that is no digit of that base. With no digit at all the result is 0, so "yes", "-" and
// "%" all give 0, and so does "--3", whose second sign already ends the number.
TEST(ReadSettingInteger, ReadsSignsBasesAndWrapsAt32Bits) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Overflow wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 is 2^31, which
  // as a signed value is INT_MIN. "%102" stops at the 2, which is no binary digit, and so reads
  // binary 10.
  const Case cases[] = {
      {"0", 0},
      {"2", 2},
      {"+7", 7},
      {"-15", -15},
      {"12abc", 12},
      {"yes", 0},
      {"", 0},
      {"-", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"-$10", -16},
      {"$1g", 1},
      {"%101", 5},
      {"%102", 2},
      {"%", 0},
      {"+$7fffffff", INT_MAX},
      {"2147483648", INT_MIN},
      {"4294967297", 1},
      {"-2147483648", INT_MIN},
      {"$100000005", 5},
      {"1 2", 1},
      {"--3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadSettingInteger(c.text), c.value) << c.text;
}

TEST(ParseSettings, MatchesKeysAndTrimsValues) {
  struct Case {
    const char* label;
    // Not a C string, because one case carries a NUL inside. That case passes its length, 13 + 1 +
    // 13 = 27 bytes; without it the text would end at the NUL and the Recursive line would be
    // lost.
    std::string bytes;
    std::string folder, thread;
    int32_t recursive;
    // Stays empty when the input has no Selections line; the parser puts a list of one number in
    // its place when it meets the key.
    std::vector<int32_t> selections;
  };
  const Case cases[] = {
      {"canonical",
       "DirPath = /img\r\nThreadID = 123\r\nRecursive = 1\r\nSelections = 4\r\n",
       "/img",
       "123",
       1,
       {4}},
      {"other order and case",
       "selections=7\nRECURSIVE=2\ndirPath=/a b\nThreadId=9",
       "/a b",
       "9",
       2,
       {7}},
      {"blanks and tabs around", " DirPath \t=\t /x/ \t\r\n", "/x/", "", 0, {}},
      {"second equals sign", "DirPath = C:/a=b=c\r\n", "C:/a", "", 0, {}},
      {"last of a repeated key wins", "ThreadID = 1\nThreadID = 2\n", "", "2", 0, {}},
      {"unknown keys, empty lines, no equals sign",
       "\n\nfoo = bar\ndirpath\nThreadID = 5\n",
       "",
       "5",
       0,
       {}},
      {"a NUL ends a line", std::string("ThreadID = 12\0Recursive = 1", 27), "", "12", 1, {}},
      {"CR anywhere is dropped", "Thread\rID = 4\r2\r\n", "", "42", 0, {}},
      {"non-numeric recursive", "Recursive = yes\r\n", "", "", 0, {}},
      {"Latin-1 byte becomes its character",
       "DirPath = /K\xE4tzchen\r\n",
       "/K\xC3\xA4tzchen",
       "",
       0,
       {}},
  };
  for (const Case& c : cases) {
    // Without this, a case would inherit the keys it does not name: the one with blanks and tabs
    // expects no thread, but would still hold the 9 of the case before it.
    ResetSettings();
    ParseSettings(c.bytes);
    EXPECT_EQ(SettingFolder, c.folder) << c.label;
    EXPECT_EQ(SettingThreadId, c.thread) << c.label;
    EXPECT_EQ(SettingRecursive, c.recursive) << c.label;
    EXPECT_EQ(SettingSelections, c.selections) << c.label;
  }
}

TEST_F(SettingsFile, SaveWritesTheExactBytesAndLoadGivesThemBack) {
  SettingFolder = "/home/u/Bilder/K\xC3\xA4tzchen";
  SettingThreadId = "";
  SettingRecursive = 1;
  // An empty list is written as 0, just like a list holding 0, so a load cannot tell the two
  // apart.
  SettingSelections = {};
  SaveSettings();
  EXPECT_EQ(ReadFile("Config.ini"),
            "DirPath = /home/u/Bilder/K\xE4tzchen\r\nThreadID = \r\nRecursive = 1\r\n"
            "Selections = 0\r\nKeep = oldest\r\n");

  SettingSelections = {3};
  SettingThreadId = "98765";
  SettingRecursive = -2;
  SaveSettings();
  // Clears the values in memory, so that the checks below can pass only on what the file gave
  // back.
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(SettingFolder, "/home/u/Bilder/K\xC3\xA4tzchen");
  EXPECT_EQ(SettingThreadId, "98765");
  EXPECT_EQ(SettingRecursive, -2);
  EXPECT_EQ(SettingSelections, std::vector<int32_t>{3});
}

TEST_F(SettingsFile, AListOfThreadsPastedFromSeveralLinesIsKeptInItsOneLine) {
  // As written, but on one line: each run of line ends a blank, which the list reads as the
  // separator it was; the four lines stay four, with the Keep line after them.
  SettingFolder = "/p";
  // Four line ends in a row become one blank, and so does the single one after nat/77. The final
  // "\r" becomes a blank too, which shows in the saved bytes before the line end.
  SettingThreadId = "1001, art/31\r\n\r\nnat/77\n1002\r";
  SaveSettings();
  EXPECT_EQ(ReadFile("Config.ini"),
            "DirPath = /p\r\nThreadID = 1001, art/31 nat/77 1002 \r\nRecursive = 0\r\n"
            "Selections = 0\r\nKeep = oldest\r\n");
  ResetSettings();
  LoadSettings();
  // The trailing blank is gone because values are trimmed on reading. The line ends of the pasted
  // text do not come back either.
  EXPECT_EQ(SettingThreadId, "1001, art/31 nat/77 1002");
  EXPECT_EQ(SettingFolder, "/p");
}

// The whole trimmed value must match a word, so "first found" is not taken for "first".
TEST(ParseSettings, TheKeepLineNamesTheCopyKeptAndAFileWithoutItKeepsTheOldest) {
  const std::pair<std::string, TKeepRule> cases[] = {
      // A file of the four lines alone, as every earlier version wrote it.
      {"DirPath = /img\r\nThreadID = 1\r\nRecursive = 1\r\nSelections = 4\r\n", TKeepRule::kOldest},
      {"DirPath = /img\r\nSelections = 4\r\nKeep = newest\r\n", TKeepRule::kNewest},
      {"Keep = first\r\n", TKeepRule::kFirstFound},
      {"keep=FIRST", TKeepRule::kFirstFound},  // any case, no blanks, no line end
      {"Keep = newest\r\nKeep = oldest\r\n", TKeepRule::kOldest},  // the last line counts
      // A value it does not know is the default, not the rule of an earlier line.
      {"Keep = newest\r\nKeep = largest\r\n", TKeepRule::kOldest},
      {"Keep = first found\r\n", TKeepRule::kOldest},
      {"Keep = \r\n", TKeepRule::kOldest},
      {"Keep newest\r\n", TKeepRule::kOldest},  // no "=": no value
  };
  for (const auto& [bytes, rule] : cases) {
    ResetSettings();
    ParseSettings(bytes);
    EXPECT_EQ(SettingKeep, rule) << bytes;
  }
  // The line does not change how the four are read.
  ResetSettings();
  ParseSettings(
      "Keep = newest\r\nDirPath = /img\r\nThreadID = 7\r\nRecursive = 1\r\n"
      "Selections = 4\r\n");
  EXPECT_EQ(SettingFolder, "/img");
  EXPECT_EQ(SettingThreadId, "7");
  EXPECT_EQ(SettingRecursive, 1);
  EXPECT_EQ(SettingSelections, std::vector<int32_t>{4});
  EXPECT_EQ(SettingKeep, TKeepRule::kNewest);
}

TEST_F(SettingsFile, EachKeepRuleIsSavedAsALineAfterTheFourAndLoadedBack) {
  const std::pair<TKeepRule, const char*> rules[] = {{TKeepRule::kOldest, "oldest"},
                                                     {TKeepRule::kNewest, "newest"},
                                                     {TKeepRule::kFirstFound, "first"}};
  for (const auto& [rule, word] : rules) {
    ResetSettings();
    SettingFolder = "/img";
    SettingThreadId = "1001";
    SettingSelections = {2};
    SettingKeep = rule;
    // A failed save ends the test here; otherwise the checks below would read the file left by the
    // previous rule.
    ASSERT_EQ(SaveSettings(), "");
    EXPECT_EQ(ReadFile("Config.ini"),
              std::string("DirPath = /img\r\nThreadID = 1001\r\nRecursive = 0\r\nSelections = 2\r\n"
                          "Keep = ") +
                  word + "\r\n");
    // Loaded over another rule, so that only the file can give this one back.
    ResetSettings();
    SettingKeep = rule == TKeepRule::kNewest ? TKeepRule::kFirstFound : TKeepRule::kNewest;
    LoadSettings();
    EXPECT_EQ(SettingKeep, rule) << word;
    EXPECT_EQ(SettingSelections, std::vector<int32_t>{2}) << word;
  }
}

// These characters have no one-byte form, so the folder is written as its UTF-8 bytes unchanged
// and recognised as such on loading, instead of each byte becoming a character of its own.
TEST_F(SettingsFile, TextBeyondOneByteACharacterSurvivesARoundTrip) {
  SettingFolder = "/data/\xE5\x9B\xBE\xE7\x89\x87";  // two CJK characters
  SaveSettings();
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(SettingFolder, "/data/\xE5\x9B\xBE\xE7\x89\x87");
}

TEST_F(SettingsFile, LfAndCrLfFilesLoadAlike) {
  for (const std::string end : {"\n", "\r\n"}) {
    ResetSettings();
    WriteFile(dir / "Config.ini", "DirPath = /p" + end + "ThreadID = 1" + end + "Recursive = 1" +
                                      end + "Selections = 2" + end);
    LoadSettings();
    EXPECT_EQ(SettingFolder, "/p");
    EXPECT_EQ(SettingThreadId, "1");
    EXPECT_EQ(SettingRecursive, 1);
    EXPECT_EQ(SettingSelections, std::vector<int32_t>{2});
  }
}

TEST(ParseSettings, TheFilterLinesAfterTheFourLeaveOutWhatTheySayAndAFileWithoutThemNothing) {
  ResetSettings();
  ParseSettings("DirPath = /img\r\nThreadID = 1\r\nRecursive = 1\r\nSelections = 4\r\n");
  EXPECT_TRUE(SettingFilters.TakeEverything());
  // In any order, keys in any case, and a line the filters cannot read taking everything.
  ParseSettings("maxsize=50M\nTYPES = JPG, webm\nDirPath = /other\nMinSize = 20 KB\n");
  // There was no reset after the first parse, so this value replaced "/img".
  EXPECT_EQ(SettingFolder, "/other");
  EXPECT_EQ(SettingFilters.Types, FileTypeBit(TFileType::kJpeg) | FileTypeBit(TFileType::kWebm));
  // The units are decimal: 20 KB is 20 * 1000 bytes, and 50M is 50 * 1000 * 1000.
  EXPECT_EQ(SettingFilters.MinSize, 20000);
  EXPECT_EQ(SettingFilters.MaxSize, 50000000);
  ParseSettings("MinSize = lots\r\n");
  // The unreadable value clears the earlier 20000, while the upper limit from the parse before
  // stays.
  EXPECT_EQ(SettingFilters.MinSize, 0);
  EXPECT_EQ(SettingFilters.MaxSize, 50000000);
}

TEST_F(SettingsFile, FiltersAreSavedAfterTheFourLinesOnlyWhenTheyLeaveSomethingOut) {
  SettingFolder = "/img";
  SettingFilters.Types = FileTypeBit(TFileType::kPng) | FileTypeBit(TFileType::kMp4);
  SettingFilters.MinSize = 20000;
  ASSERT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile("Config.ini"),
            "DirPath = /img\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
            "Keep = oldest\r\nTypes = png,mp4\r\nMinSize = 20 KB\r\n");
  // Copied first, as the reset clears the global it is compared with.
  const TImageFilters saved = SettingFilters;
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(SettingFilters, saved);
  EXPECT_EQ(SettingFolder, "/img");
  // Taking everything again, the file has no filter line left.
  SettingFilters = TImageFilters();
  ASSERT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile("Config.ini"),
            "DirPath = /img\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
            "Keep = oldest\r\n");
}

TEST_F(SettingsFile, AFolderForEachThreadIsALineAfterKeepOnlyWhenChosenAndLoadsBack) {
  SettingFolder = "/img";
  SettingFolderPerThread = true;
  // A filter is set as well, to pin the order: Keep, then FolderPerThread, then the filter lines.
  SettingFilters.MaxSize = 50000000;
  ASSERT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile("Config.ini"),
            "DirPath = /img\r\nThreadID = \r\nRecursive = 0\r\nSelections = 0\r\n"
            "Keep = oldest\r\nFolderPerThread = 1\r\nMaxSize = 50 MB\r\n");
  ResetSettings();
  LoadSettings();
  EXPECT_TRUE(SettingFolderPerThread);
  // A file without the line, as every older one, keeps the one folder; the last line counts.
  ResetSettings();
  ParseSettings("DirPath = /img\r\nThreadID = 1\r\nRecursive = 1\r\nSelections = 4\r\n");
  EXPECT_FALSE(SettingFolderPerThread);
  ParseSettings("FolderPerThread = 1\r\nFolderPerThread = 0\r\n");
  EXPECT_FALSE(SettingFolderPerThread);
  SettingFolderPerThread = false;
  // Saved over a file that has the line; as the file is replaced whole, nothing of it remains.
  ASSERT_EQ(SaveSettings(), "");
  EXPECT_EQ(ReadFile("Config.ini").find("FolderPerThread"), std::string::npos);
}
