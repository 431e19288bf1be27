// Where the archive lives on Linux, as the XDG base directories have it
// (run/settings_windows_test.cpp has Windows' place).
#include <gtest/gtest.h>

#include <string>

#include "archive/discard_archive.h"

TEST(ArchivePath, FollowsTheXdgDataFolderAndIgnoresARelativeOne) {
  struct Case {
    std::string data_home, home, path;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/brindle-crawler/archive.sqlite"},
      {"", "/home/u", "/home/u/.local/share/brindle-crawler/archive.sqlite"},
      {"relative/data", "/home/u", "/home/u/.local/share/brindle-crawler/archive.sqlite"},
      {"", "", ""},
      {"", "not/absolute", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DiscardArchivePath(c.data_home, c.home), c.path) << c.data_home << "|" << c.home;
}
