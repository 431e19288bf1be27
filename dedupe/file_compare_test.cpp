/*
 * Runs a table of real file pairs through CompareFiles and checks the outcome of each. Identities
 * are recorded after all files are written but before two of them grow, so those two no longer
 * match what was registered.
 */
#include "dedupe/file_compare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/fs.h"
#include "tests/testing.h"

using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(CompareFiles, TellsEveryOutcomeApart) {
  ScopedTempDir dir;
  for (const char* name : {"kept", "copy", "grown-kept", "grown-copy"})
    WriteFile(dir / name, "same bytes");
  WriteFile(dir / "other", "same bytez");
  ASSERT_TRUE(testing_support::MakeHardLink(dir / "kept", dir / "hard-link"));
  // Each file as it was registered; two of them grow afterwards.
  std::map<std::string, fs::FileIdentity> registered;
  for (const char* name : {"kept", "copy", "other", "hard-link", "grown-kept", "grown-copy"})
    registered[name] = fs::InspectEntry(dir / name).identity;
  // Growing from 10 to 15 bytes leaves the first 10 equal and readable, so only the identity check
  // can give kChanged.
  for (const char* name : {"grown-kept", "grown-copy"})
    std::ofstream(dir / name, std::ios::app) << "grown";

  struct Case {
    const char* kept;
    const char* candidate;
    int64_t size;
    FileMatch expected;
  };
  const Case cases[] = {
      {"kept", "copy", 10, FileMatch::kEqual},
      {"kept", "other", 10, FileMatch::kDifferent},  // the last byte differs
      {"kept", "other", 9, FileMatch::kEqual},       // only the first `size` bytes count
      {"kept", "hard-link", 10, FileMatch::kSameFile},
      {"grown-kept", "copy", 10, FileMatch::kChanged},
      {"kept", "grown-copy", 10, FileMatch::kChanged},
      {"kept", "copy", 11, FileMatch::kUnreadable},  // both end before `size` bytes
      {"kept", "missing", 10, FileMatch::kUnreadable},
  };
  for (const Case& c : cases) {
    const std::string kept = dir / c.kept, candidate = dir / c.candidate;
    // "missing" has no entry, so operator[] adds a default identity, which goes uncompared because
    // the file's own identity cannot be read. Inserting into a std::map leaves the other reference
    // valid.
    EXPECT_EQ(
        CompareFiles({kept, registered[c.kept]}, {candidate, registered[c.candidate]}, c.size),
        c.expected)
        << c.kept << " " << c.candidate << " " << c.size;
  }
}
