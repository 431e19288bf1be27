/*
 * Checks, with a real folder and a symbolic link to it, that different spellings of one folder
 * lead to the same Key while Typed stays as given.
 */
#include "report/destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/testing.h"

using testing_support::ScopedTempDir;

TEST(Destination, OneFolderHasOnePathOnDiskAndOneKeyHoweverItIsTyped) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir((dir / "pics").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "pics").c_str(), (dir / "link").c_str()), 0);
  // The temporary directory may itself lie behind a link, so the expected key is resolved here,
  // not built from dir.path().
  char* resolved = realpath((dir / "pics").c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string pics = resolved;
  free(resolved);
  const std::string d = dir.path();
  struct Case {
    std::string typed;
    std::string path;  // as used on disk
    std::string key;
  };
  // Path changes only in its separators, so "/link/../pics" keeps its dots; Key resolves them, and
  // is empty for the missing folder.
  const Case cases[] = {
      {d + "/pics", d + "/pics", pics},
      {d + "/pics/", d + "/pics", pics},
      {d + "\\pics\\", d + "/pics", pics},
      {d + "/link", d + "/link", pics},  // a link is named by what it leads to
      {d + "/link/../pics", d + "/link/../pics", pics},
      {"/", "/", "/"},
      {d + "/missing/", d + "/missing", ""},
  };
  for (const Case& c : cases) {
    const TDestination destination(c.typed);
    EXPECT_EQ(destination.Typed, c.typed);
    EXPECT_EQ(destination.Path, c.path) << c.typed;
    EXPECT_EQ(destination.Key, c.key) << c.typed;
  }
}
