#include "platform/removal_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/removal_lock_for_testing.h"
#include "tests/testing.h"

using testing_support::Exists;
using testing_support::MakeHardLink;
using testing_support::MakeSymlink;
using testing_support::RemoveFile;
using testing_support::RenameOver;
using testing_support::ScopedOpenFileLimit;
using testing_support::ScopedTempDir;
using testing_support::WhyNoSymlinks;
using testing_support::WriteFile;

namespace {

// A pair as the duplicate index sees it once it has compared them: the file to remove and the
// copy to keep, with what each was then.
struct Pair {
  explicit Pair(const ScopedTempDir& dir, const std::string& doomed_name = "doomed",
                const std::string& kept_name = "kept")
      : doomed(dir / doomed_name), kept(dir / kept_name) {
    WriteFile(doomed, "same bytes");
    WriteFile(kept, "same bytes");
    doomed_seen = fs::InspectEntry(doomed).identity;
    kept_seen = fs::InspectEntry(kept).identity;
  }
  fs::LockResult Take(fs::RemovalLock& lock) const {
    return lock.Take({doomed, doomed_seen}, {kept, kept_seen});
  }
  // The same pair judged the other way round, as another copy of the program may judge it.
  fs::LockResult TakeReversed(fs::RemovalLock& lock) const {
    return lock.Take({kept, kept_seen}, {doomed, doomed_seen});
  }
  std::string doomed, kept;
  fs::FileIdentity doomed_seen, kept_seen;
};

// True when another file now has the path's name.
bool Replace(const std::string& path) {
  WriteFile(path + ".new", "same bytes");
  return RenameOver(path + ".new", path);
}

// True when the path names nothing any more. Removed while open, a file keeps its name on
// Windows until the last open closes, where the volume does not drop names at once (and always
// under Wine).
bool RemoveName(const std::string& path) {
  return RemoveFile(path) && !Exists(path);
}

}  // namespace

TEST(RemovalLock, HoldsOnlyWhileBothPathsStillNameTheFilesSeen) {
  struct Case {
    const char* label;
    std::function<void(const Pair&)> change;  // between the look and the lock
    fs::LockResult expected;
    bool both_regular_after;  // both paths still name regular files of their own
    bool makes_a_symlink = false;
  };
  const Case cases[] = {
      {"unchanged", [](const Pair&) {}, fs::LockResult::kHeld, true},
      {"doomed gone", [](const Pair& p) { RemoveFile(p.doomed); }, fs::LockResult::kDoomedChanged,
       false},
      {"doomed replaced", [](const Pair& p) { Replace(p.doomed); }, fs::LockResult::kDoomedChanged,
       true},
      {"doomed grown", [](const Pair& p) { std::ofstream(p.doomed, std::ios::app) << "more"; },
       fs::LockResult::kDoomedChanged, true},
      {"doomed now a link to the kept file",
       [](const Pair& p) {
         RemoveFile(p.doomed);
         MakeSymlink(p.kept, p.doomed);
       },
       fs::LockResult::kDoomedChanged, false, true},
      {"kept gone", [](const Pair& p) { RemoveFile(p.kept); }, fs::LockResult::kKeptChanged, false},
      {"kept replaced", [](const Pair& p) { Replace(p.kept); }, fs::LockResult::kKeptChanged, true},
      {"kept grown", [](const Pair& p) { std::ofstream(p.kept, std::ios::app) << "more"; },
       fs::LockResult::kKeptChanged, true},
      {"kept now a hard link to the doomed file",
       [](const Pair& p) {
         RemoveFile(p.kept);
         MakeHardLink(p.doomed, p.kept);
       },
       fs::LockResult::kKeptChanged, false},
  };
  for (const Case& c : cases) {
    if (c.makes_a_symlink && !WhyNoSymlinks().empty()) continue;  // said below
    ScopedTempDir dir;
    const Pair pair(dir);
    c.change(pair);
    fs::RemovalLock lock;
    EXPECT_EQ(pair.Take(lock), c.expected) << c.label;
    EXPECT_EQ(lock.Error(), 0) << c.label;
    if (c.expected == fs::LockResult::kHeld || !c.both_regular_after) continue;
    // A take that failed holds nothing, even where it had locked the first file: while it lives,
    // the files as they are now can be locked the other way round.
    Pair now = pair;
    now.doomed_seen = fs::InspectEntry(now.doomed).identity;
    now.kept_seen = fs::InspectEntry(now.kept).identity;
    fs::RemovalLock reversed;
    EXPECT_EQ(now.TakeReversed(reversed), fs::LockResult::kHeld) << c.label;
  }
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << "the cases of a link left out: " << WhyNoSymlinks();
}

TEST(RemovalLock, APathChangedAfterTheOpenIsNotTakenForTheFileOpened) {
  // Another process changes what a path names between the open and the check: the file opened is
  // still the one seen, unchanged, but a rename takes no lock, so the path names a new file by
  // then, or nothing. Held, the kept file would be gone for a new one and its copy removed too.
  // Windows refuses to rename over an open file, and to remove the kept one at all while it is
  // held: the path then still names the file seen, and the lock holds.
  struct Case {
    const char* label;
    std::function<bool(const Pair&)> change;  // between the open and the check; true if done
    fs::LockResult expected;
    bool makes_a_symlink = false;
    bool kept = false;  // a change of the kept file's path, which Windows refuses
  };
  const Case cases[] = {
      {"kept path renamed over", [](const Pair& p) { return Replace(p.kept); },
       fs::LockResult::kKeptChanged, false, true},
      {"kept path removed", [](const Pair& p) { return RemoveFile(p.kept); },
       fs::LockResult::kKeptChanged, false, true},
      {"kept path now a link to the kept file",
       [](const Pair& p) {
         return RenameOver(p.kept, p.kept + ".moved") && MakeSymlink(p.kept + ".moved", p.kept);
       },
       fs::LockResult::kKeptChanged, true, true},
      {"doomed path renamed over", [](const Pair& p) { return Replace(p.doomed); },
       fs::LockResult::kDoomedChanged},
      {"doomed path removed", [](const Pair& p) { return RemoveName(p.doomed); },
       fs::LockResult::kDoomedChanged},
      {"nothing", [](const Pair&) { return true; }, fs::LockResult::kHeld},
  };
  static std::function<void()> act;
  fs::before_removal_lock_checks = [] { act(); };
  for (const Case& c : cases) {
    if (c.makes_a_symlink && !WhyNoSymlinks().empty()) continue;  // said below
    ScopedTempDir dir;
    const Pair pair(dir);
    int calls = 0;
    bool done = false;
    act = [&] {
      ++calls;
      done = c.change(pair);
    };
    fs::RemovalLock lock;
    const fs::LockResult result = pair.Take(lock);
    EXPECT_EQ(result, done ? c.expected : fs::LockResult::kHeld) << c.label;
    EXPECT_EQ(calls, 1) << c.label;
#ifdef _WIN32
    if (c.kept) {
      EXPECT_FALSE(done) << c.label << ": the kept file is held open";
    }
#else
    EXPECT_TRUE(done) << c.label;
#endif
  }
  fs::before_removal_lock_checks = nullptr;
  act = nullptr;
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << "the case of a link left out: " << WhyNoSymlinks();
}

TEST(RemovalLock, TwoRemovalsOfOnePairExcludeEachOtherWhileKeepersShare) {
  ScopedTempDir dir;
  const Pair pair(dir);
  WriteFile(dir / "third", "same bytes");
  const fs::FileIdentity third_seen = fs::InspectEntry(dir / "third").identity;
  {
    fs::RemovalLock first;
    ASSERT_EQ(pair.Take(first), fs::LockResult::kHeld);
    // Another copy that judged the pair the other way round, or the same way, must wait its turn.
    fs::RemovalLock reversed, same;
    EXPECT_EQ(pair.TakeReversed(reversed), fs::LockResult::kInUse);
    EXPECT_EQ(pair.Take(same), fs::LockResult::kInUse);
    // A third copy may go in favour of the same kept file at once: keepers share.
    fs::RemovalLock third;
    EXPECT_EQ(third.Take({dir / "third", third_seen}, {pair.kept, pair.kept_seen}),
              fs::LockResult::kHeld);
  }
  // Released with the objects.
  fs::RemovalLock reversed;
  EXPECT_EQ(pair.TakeReversed(reversed), fs::LockResult::kHeld);
}

TEST(RemovalLock, TwoCopiesJudgingOnePairOppositeWaysLeaveOneOfItInEveryOrder) {
  // Each copy of the program takes its locks, then removes the file it judged the duplicate if
  // it holds them, and lets go: two steps each, in every order. The locks of two opens meet as
  // those of two processes do (per open file on Linux and on Windows alike).
  for (const std::string order : {"AABB", "ABAB", "ABBA", "BAAB", "BABA", "BBAA"}) {
    ScopedTempDir dir;
    const Pair pair(dir, "keep.jpg", "3001.jpg");
    struct Copy {
      std::string doomed, kept;
      fs::FileIdentity doomed_seen, kept_seen;
      std::optional<fs::RemovalLock> lock = std::nullopt;
      bool held = false, removed = false;
      void Step() {
        if (!lock) {
          lock.emplace();
          held = lock->Take({doomed, doomed_seen}, {kept, kept_seen}) == fs::LockResult::kHeld;
        } else {
          if (held) removed = fs::DeleteIfUnchanged(doomed, doomed_seen) == 0;
          lock.reset();
        }
      }
    };
    Copy a{pair.doomed, pair.kept, pair.doomed_seen, pair.kept_seen};
    Copy b{pair.kept, pair.doomed, pair.kept_seen, pair.doomed_seen};
    for (const char copy : order) (copy == 'A' ? a : b).Step();
    EXPECT_TRUE(Exists(pair.doomed) || Exists(pair.kept)) << order;
    EXPECT_FALSE(a.removed && b.removed) << order;
    // One after the other, the first removes its duplicate and the second finds its kept file gone.
    if (order == "AABB" || order == "BBAA") {
      EXPECT_NE(Exists(pair.doomed), Exists(pair.kept)) << order;
    }
  }
}

TEST(RemovalLock, AFileThatCannotBeOpenedIsNotLockedAndSaysWhy) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on a process's open files to lower";
#endif
  ScopedTempDir dir;
  const Pair pair(dir);
  // No descriptor left for the doomed file, then none for the kept one once the doomed is open.
  for (const int spare : {0, 1}) {
    fs::RemovalLock lock;
    {
      ScopedOpenFileLimit limit(ScopedOpenFileLimit::NoneFree(spare));
      EXPECT_EQ(pair.Take(lock), fs::LockResult::kCannotOpen) << spare;
    }
    EXPECT_EQ(lock.Error(), EMFILE) << spare;
    fs::RemovalLock reversed;
    EXPECT_EQ(pair.TakeReversed(reversed), fs::LockResult::kHeld) << spare;
  }
}
