#include "dedupe/duplicate_index.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "dedupe/duplicate_index_for_testing.h"
#include "dedupe/read_stats.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"
#include "tests/dedupe_fixture.h"
#include "tests/testing.h"

using testing_support::DedupeTest;
using testing_support::Exists;
using testing_support::HookRecorder;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WhyNoFifos;
using testing_support::WhyNoSymlinks;
using testing_support::WriteFile;

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Two published 128-byte blocks that differ in six bytes and share the MD5 digest
// 79054025255fb1a26e4bc422aef54eb4.
const std::string kCollisionA = FromHex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f89"
    "55ad340609f4b30283e488832571415a085125e8f7cdc99fd91dbdf280373c5b"
    "d8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0"
    "e99f33420f577ee8ce54b67080a80d1ec69821bcb6a8839396f9652b6ff72a70");
const std::string kCollisionB = FromHex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f89"
    "55ad340609f4b30283e4888325f1415a085125e8f7cdc99fd91dbd7280373c5b"
    "d8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0"
    "e99f33420f577ee8ce54b67080280d1ec69821bcb6a8839396f965ab6ff72a70");

#ifdef _WIN32
// Windows (Wine's, at least) replaces no file while a handle holds it open, as a removal holds
// the copy once it is locked: a rename over it then fails.
constexpr bool kAHeldFileMayRefuseARename = true;
#else
constexpr bool kAHeldFileMayRefuseARename = false;
#endif

class DuplicateIndex : public DedupeTest {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
};

// The line of a duplicate that this run downloaded: registered by path, as the crawler does.
std::string Discarded(const std::string& path, const std::string& kept) {
  return "Duplicate detected at " + path + ". Deleting... (same as " + kept + "; discarded)";
}

// Runs `act` at one step of every removal of a duplicate while the object lives.
class AtRemovalStep {
 public:
  AtRemovalStep(TRemovalStep step, std::function<void(const std::string&)> act)
      : step_(step), act_(std::move(act)) {
    current_ = this;
    RemovalStepHook = [](TRemovalStep step, const std::string& duplicate) {
      if (step == current_->step_) current_->act_(duplicate);
    };
  }
  ~AtRemovalStep() {
    RemovalStepHook = nullptr;
    current_ = nullptr;
  }

 private:
  static inline AtRemovalStep* current_ = nullptr;
  const TRemovalStep step_;
  const std::function<void(const std::string&)> act_;
};

// Files of one size whose samples (their first and last bytes) are all alike, told apart by the
// byte in the middle: the kept files that share a size and a sample, which the index digests.
constexpr size_t kGroupFileSize = 3 * kSampleEdgeBytes;
std::string SameSample(char middle) {
  std::string bytes(kGroupFileSize, 's');
  bytes[kGroupFileSize / 2] = middle;
  return bytes;
}

// An entry for the file at `path` as it is now, outside every index.
TImageEntry Unregistered(const std::string& path) {
  TImageEntry entry;
  const fs::EntryInfo info = fs::InspectEntry(path);
  entry.Path = path;
  entry.Size = info.size;
  entry.Identity = info.identity;
  return entry;
}

// A registered entry for the file at `path`, in no index yet: for a test to give it by hand what
// only a collision could.
TImageEntry& StageEntry(const std::string& path) {
  TImageEntry& entry = NewRegisteredEntry();
  entry = Unregistered(path);
  return entry;
}

}  // namespace

TEST_F(DuplicateIndex, FourFileExampleReadsOnlyWhatItMust) {
  const std::string a(100, 'a'), b(100, 'b');
  struct Step {
    const char* name;
    std::string bytes;
    bool registered;
    uint64_t read;  // bytes read for this step
  };
  const Step steps[] = {
      {"a.jpg", a, true, 0},                      // first of its size: unread
      {"b.jpg", b, true, 200},                    // the samples of a and b (whole files) differ
      {"c.jpg", a, false, 100 + 2 * 100},         // its sample, then a and c compared
      {"d.jpg", std::string(250, 'd'), true, 0},  // first of its size
  };
  TImageEntry* first = nullptr;
  for (const Step& step : steps) {
    const std::string path = Put(step.name, step.bytes);
    const uint64_t before = DedupeReadStats.BytesRead;
    TImageEntry* entry = TImageEntry::Create(path);
    EXPECT_EQ(DedupeReadStats.BytesRead - before, step.read) << step.name;
    EXPECT_EQ(entry != nullptr, step.registered) << step.name;
    EXPECT_EQ(Exists(path), step.registered) << step.name;
    if (!first) {
      first = entry;
      EXPECT_FALSE(first->HasSample);  // the first file of a size stays unread
    }
    if (entry) {
      EXPECT_EQ(entry->Path, path);
    }
  }
  EXPECT_TRUE(first->HasSample);     // read once the second file of its size arrived
  EXPECT_EQ(HashIndex.Count(), 0u);  // no two kept files share a size and a sample
  EXPECT_EQ(hooks.lines, std::vector<std::string>{Discarded(dir / "c.jpg", dir / "a.jpg")});
  EXPECT_EQ(SizeIndex.Find(TBoxedInteger::Create(250))->HasHash, 0);
}

// What each decision reads: samples of the files that share a size, direct comparisons where one
// kept file shares the sample, digests only where several do.
TEST_F(DuplicateIndex, ReadsOnlyTheBytesThatCanDecide) {
  constexpr size_t kSize = 64 * 1024, kSample = 2 * 4096;
  // Files of kSize bytes with one header and one trailer, told apart by a byte in the middle.
  const auto middle = [](char c) {
    std::string bytes(kSize, 'h');
    bytes[kSize / 2] = c;
    return bytes;
  };
  const auto head = [](int i) {
    std::string bytes(kSize, 'z');
    bytes.replace(0, 8, std::to_string(10000000 + i));
    return bytes;
  };
  struct Case {
    const char* label;
    std::vector<std::string> files;  // registered in this order, named 0, 1, 2...
    std::vector<bool> kept;
    uint64_t read;
    size_t digests;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 50; ++i) many.push_back(head(i));
  const std::vector<Case> cases = {
      {"differ only in the middle: compared directly, both kept",
       {middle('a'), middle('b')},
       {true, true},
       2 * kSample + 2 * kSize,
       0},
      {"three of one size and sample: digests taken, the copy deleted",
       {middle('a'), middle('b'), middle('a')},
       {true, true, false},
       3 * kSample + 2 * kSize + 3 * kSize + 2 * kSize,
       2},
      {"many of one size with distinct samples: none read whole", many,
       std::vector<bool>(many.size(), true), many.size() * kSample, 0},
      {"a copy of the second file of a sample group",
       {middle('a'), middle('b'), middle('b')},
       {true, true, false},
       3 * kSample + 2 * kSize + 3 * kSize + 2 * kSize,
       2},
      {"a copy of a file told apart by digest",
       {middle('a'), middle('b'), middle('c'), middle('c')},
       {true, true, true, false},
       4 * kSample + 2 * kSize + 3 * kSize + kSize + 2 * kSize,
       3},
      {"a copy joining a size group of several",
       {head(1), head(2), head(3), head(2)},
       {true, true, true, false},
       4 * kSample + 2 * kSize,
       0},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    const uint64_t before = DedupeReadStats.BytesRead;
    for (size_t i = 0; i < c.files.size(); ++i) {
      WriteFile(folder / std::to_string(i), c.files[i]);
      TImageEntry::Create(folder / std::to_string(i));
    }
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(Exists(folder / std::to_string(i)), c.kept[i]) << c.label << " " << i;
    EXPECT_EQ(DedupeReadStats.BytesRead - before, c.read) << c.label;
    EXPECT_EQ(HashIndex.Count(), c.digests) << c.label;
  }
}

TEST_F(DuplicateIndex, AKeptFileStillCatchesItsCopiesAfterAnotherOfItsSize) {
  Put("a", std::string(64, 'a'));
  Put("b", std::string(64, 'b'));
  Put("c", std::string(64, 'a'));
  for (const char* name : {"a", "b", "c"}) TImageEntry::Create(dir / name);
  EXPECT_TRUE(Exists(dir / "a"));
  EXPECT_TRUE(Exists(dir / "b"));
  EXPECT_FALSE(Exists(dir / "c"));
}

TEST_F(DuplicateIndex, EmptyFilesAreNeverDuplicates) {
  // An empty file's name is all it holds (__init__.py, a marker): found or downloaded, every one
  // stays, registered, and none is read.
  ResetRunStats(TRunKind::kCleanUp);
  DedupeReadStats = {};
  EXPECT_NE(TImageEntry::Create(Put("__init__.py", ""), TFileOrigin::kFound), nullptr);
  EXPECT_NE(TImageEntry::Create(Put("sub__init__.py", ""), TFileOrigin::kFound), nullptr);
  EXPECT_NE(TImageEntry::Create(Put("empty.jpg", "")), nullptr);
  const fs::EntryInfo looked = fs::InspectEntry(Put("looked", ""));
  const uint64_t sample = 0;
  EXPECT_NE(TImageEntry::Create(dir / "looked", looked, &sample), nullptr);
  EXPECT_EQ(testing_support::ListTree(dir.path()),
            (std::vector<std::string>{"__init__.py", "empty.jpg", "looked", "sub__init__.py"}));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 4u);
  EXPECT_EQ(DedupeReadStats.BytesRead, 0u);
  EXPECT_EQ(RunStats.DuplicatesTrashed + RunStats.DuplicatesDiscarded, 0);
  // Files with bytes are judged as ever.
  TImageEntry::Create(Put("a", "x"));
  EXPECT_EQ(TImageEntry::Create(Put("b", "x")), nullptr);
  EXPECT_FALSE(Exists(dir / "b"));
}

TEST_F(DuplicateIndex, NothingAtThePathChangesNothing) {
  TImageEntry::Create(Put("a", "x"));
  EXPECT_EQ(TImageEntry::Create(dir / "missing"), nullptr);
  EXPECT_EQ(TImageEntry::Create(dir.path()), nullptr);
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
}

TEST_F(DuplicateIndex, WithoutALogHookADuplicateIsDeletedSilently) {
  Hooks.OnLogMessage = nullptr;
  TImageEntry::Create(Put("a", "same"));
  TImageEntry::Create(Put("b", "same"));
  EXPECT_FALSE(Exists(dir / "b"));
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(DuplicateIndex, ResetForgetsEverythingAndClearsTheAbortFlag) {
  TImageEntry::Create(Put("a", "same"));
  AbortRequested = 1;
  ResetIndexes();
  EXPECT_EQ(AbortRequested, 0);
  EXPECT_NE(TImageEntry::Create(Put("b", "same")), nullptr);
  EXPECT_TRUE(Exists(dir / "b"));
}

TEST_F(DuplicateIndex, AScopeComparesOnlyWithItsOwnFilesAndFindsThemAgainWhenSelectedAgain) {
  // Three files of one size and one sample, told apart only in the middle: within a scope a
  // copy is found through the size, the sample and the digests alike.
  const auto body = [](char middle) {
    std::string bytes(20000, 'e');
    bytes[10000] = middle;
    return bytes;
  };
  const auto create = [&](const std::string& name, char middle) {
    return TImageEntry::Create(Put(name, body(middle)));
  };
  SelectDuplicateScope(dir / "a");
  for (const char* name : {"a/1", "a/2", "a/3"}) EXPECT_NE(create(name, name[2]), nullptr) << name;
  SelectDuplicateScope(dir / "b");
  EXPECT_NE(create("b/1", '1'), nullptr);  // the same image in another scope stays
  EXPECT_NE(create("b/3", '3'), nullptr);
  EXPECT_EQ(create("b/1-again", '1'), nullptr);  // a copy within the scope does not
  SelectDuplicateScope(dir / "a");
  EXPECT_EQ(create("a/2-again", '2'), nullptr);
  EXPECT_EQ(create("a/3-again", '3'), nullptr);
  SelectDuplicateScope("");
  EXPECT_NE(create("top", '1'), nullptr);  // the destination's own scope knows neither
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{Discarded(dir / "b/1-again", dir / "b/1"),
                                                   Discarded(dir / "a/2-again", dir / "a/2"),
                                                   Discarded(dir / "a/3-again", dir / "a/3")}));
  EXPECT_EQ(testing_support::ListTree(dir.path()),
            (std::vector<std::string>{"a/1", "a/2", "a/3", "b/1", "b/3", "top"}));
  // A reset forgets every scope.
  ResetIndexes();
  SelectDuplicateScope(dir / "a");
  EXPECT_NE(create("a/1-after-reset", '1'), nullptr);
}

// Mended faults: nothing is deleted unless a different file that stays on disk holds the same
// bytes.

TEST_F(DuplicateIndex, AnMd5CollisionIsNotADuplicate) {
  ASSERT_NE(kCollisionA, kCollisionB);
  TImageEntry::Create(Put("a.bin", kCollisionA));
  TImageEntry* b = TImageEntry::Create(Put("b.bin", kCollisionB));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(Exists(dir / "a.bin"));
  EXPECT_TRUE(Exists(dir / "b.bin"));
  EXPECT_EQ(HashIndex.Count(), 0u);  // their samples already differ: no digest is taken
  EXPECT_TRUE(hooks.lines.empty());
  // A true copy of the first block is still caught.
  EXPECT_EQ(TImageEntry::Create(Put("a-copy.bin", kCollisionA)), nullptr);
  EXPECT_FALSE(Exists(dir / "a-copy.bin"));
}

TEST_F(DuplicateIndex, AFileThatVanishedOrShrankNeverDeletesItsTwin) {
  struct Case {
    const char* label;
    void (*damage)(const std::string& path);
  };
  const Case cases[] = {
      {"removed", [](const std::string& p) { ASSERT_TRUE(testing_support::RemoveFile(p)); }},
      {"truncated", [](const std::string& p) { ASSERT_TRUE(testing_support::SetFileSize(p, 10)); }},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    const std::string first = Put(std::string(c.label) + "-first", std::string(300, 'q'));
    TImageEntry::Create(first);
    c.damage(first);
    const std::string second = Put(std::string(c.label) + "-second", std::string(300, 'q'));
    EXPECT_NE(TImageEntry::Create(second), nullptr) << c.label;
    EXPECT_TRUE(Exists(second)) << c.label;
    EXPECT_EQ(hooks.lines, std::vector<std::string>{"Cannot read " + first}) << c.label;
    // The readable copy took its place: a third copy is compared with it, and the unreadable
    // file is not read again.
    const std::string third = Put(std::string(c.label) + "-third", std::string(300, 'q'));
    EXPECT_EQ(TImageEntry::Create(third), nullptr);
    EXPECT_EQ(hooks.lines,
              (std::vector<std::string>{"Cannot read " + first, Discarded(third, second)}))
        << c.label;
  }
}

TEST_F(DuplicateIndex, SpecialFilesAndLinksAreNeitherOpenedNorRegistered) {
  const bool fifos = WhyNoFifos().empty(), links = WhyNoSymlinks().empty();
  if (!fifos && !links) GTEST_SKIP() << WhyNoFifos() << "; " << WhyNoSymlinks();
  const std::string target = Put("target", "");
  if (fifos) {
    ASSERT_TRUE(testing_support::MakeFifo(dir / "pipe"));
    EXPECT_EQ(TImageEntry::Create(dir / "pipe"), nullptr);  // would block if the FIFO were opened
    EXPECT_TRUE(Exists(dir / "pipe"));
  }
  if (links) {
    ASSERT_TRUE(testing_support::MakeSymlink(target, dir / "link"));
    EXPECT_EQ(TImageEntry::Create(dir / "link"), nullptr);
    EXPECT_TRUE(Exists(dir / "link"));
  }
  EXPECT_NE(TImageEntry::Create(target), nullptr);  // the file itself is registered
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
}

TEST_F(DuplicateIndex, AKeptFileThatChangedNeverDeletesItsTwin) {
  // The kept file grows after it was registered: while still unread, once sampled, and once
  // digested.
  const std::string kept_bytes = SameSample('k');
  std::string other_head = kept_bytes;
  other_head[0] = 'o';
  struct Case {
    const char* label;
    std::vector<std::string> others;  // registered after the kept file, before it grows
    size_t digests;
  };
  const Case cases[] = {
      {"unread", {}, 0},
      {"sampled", {other_head}, 0},
      {"digested", {SameSample('a'), SameSample('b')}, 3},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    ScopedTempDir folder;
    const std::string kept = folder / "kept";
    WriteFile(kept, kept_bytes);
    TImageEntry::Create(kept);
    for (size_t i = 0; i < c.others.size(); ++i) {
      WriteFile(folder / std::to_string(i), c.others[i]);
      ASSERT_NE(TImageEntry::Create(folder / std::to_string(i)), nullptr) << c.label;
    }
    EXPECT_EQ(HashIndex.Count(), c.digests) << c.label;
    std::ofstream(kept, std::ios::app) << "grown";
    const std::string twin = folder / "twin";
    WriteFile(twin, kept_bytes);
    EXPECT_NE(TImageEntry::Create(twin), nullptr) << c.label;
    EXPECT_TRUE(Exists(twin)) << c.label;
    EXPECT_EQ(ReadFile(kept), kept_bytes + "grown") << c.label;
  }
}

TEST_F(DuplicateIndex, AFileSwappedInAfterTheComparisonIsNotDeletedNorDeletesItsTwin) {
  // Either name of the pair is taken by another file between the comparison and the removal, as
  // another program may do meanwhile: both files stay, whether the duplicate was downloaded or
  // found. (Once the kept file is locked, no copy of this program can replace it.)
  struct Case {
    const char* label;
    const char* swapped;
    TRemovalStep when;
    TFileOrigin origin;
    const char* why;
  };
  const char* const kCopyChanged = "it changed after it was compared";
  const char* const kKeptChanged = "the copy kept changed after it was compared";
  const Case cases[] = {
      {"download, compared", "copy", TRemovalStep::kCompared, TFileOrigin::kDownloaded,
       kCopyChanged},
      {"found, compared", "copy", TRemovalStep::kCompared, TFileOrigin::kFound, kCopyChanged},
      {"kept of a download", "kept", TRemovalStep::kCompared, TFileOrigin::kDownloaded,
       kKeptChanged},
      {"kept of a found one", "kept", TRemovalStep::kCompared, TFileOrigin::kFound, kKeptChanged},
      // Once locked, the name is still looked at right before it goes: a rename takes no lock.
      {"download, locked", "copy", TRemovalStep::kLocked, TFileOrigin::kDownloaded, kCopyChanged},
      {"found, locked", "copy", TRemovalStep::kLocked, TFileOrigin::kFound, kCopyChanged},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    const std::string kept = folder / "kept", copy = folder / "copy", swapped = folder / c.swapped;
    WriteFile(kept, "same bytes");
    WriteFile(copy, "same bytes");
    TImageEntry::Create(kept);
    bool swapped_in = false;
    AtRemovalStep swap(c.when, [&](const std::string&) {
      WriteFile(folder / "swap", "someone's new file");
      swapped_in = testing_support::RenameOver(folder / "swap", swapped);
    });
    EXPECT_EQ(TImageEntry::Create(copy, c.origin), nullptr) << c.label;
    if (!swapped_in) {
      // The copy held by its removal kept its name: it goes as compared.
      EXPECT_TRUE(kAHeldFileMayRefuseARename && c.when == TRemovalStep::kLocked) << c.label;
      EXPECT_EQ(testing_support::ListTree(folder.path()),
                (std::vector<std::string>{"kept", "swap"}))
          << c.label;
      ASSERT_EQ(hooks.lines.size(), 1u) << c.label;
      EXPECT_EQ(hooks.lines[0].rfind(
                    "Duplicate detected at " + copy + ". Deleting... (same as " + kept + "; ", 0),
                0u)
          << hooks.lines[0];
      continue;
    }
    EXPECT_EQ(testing_support::ListTree(folder.path()), (std::vector<std::string>{"copy", "kept"}))
        << c.label;
    EXPECT_EQ(ReadFile(swapped), "someone's new file") << c.label;
    EXPECT_EQ(hooks.lines, (std::vector<std::string>{"Duplicate detected at " + copy +
                                                         ". Deleting... (same as " + kept + ")",
                                                     "Cannot delete " + copy + ": " + c.why}))
        << c.label;
  }
}

TEST_F(DuplicateIndex, OneFileReachedTwiceIsNotItsOwnDuplicate) {
  const std::string original = Put("original", "shared bytes");
  ASSERT_TRUE(testing_support::MakeHardLink(original, dir / "hardlink"));
  TImageEntry::Create(original);
  EXPECT_NE(TImageEntry::Create(dir / "hardlink"), nullptr);
  EXPECT_TRUE(Exists(original));
  EXPECT_TRUE(Exists(dir / "hardlink"));
  EXPECT_EQ(HashIndex.Count(), 1u);
  // A real copy is still a duplicate of the original.
  EXPECT_EQ(TImageEntry::Create(Put("copy", "shared bytes")), nullptr);
}

TEST_F(DuplicateIndex, EqualDigestsInASampleGroupAreNotProof) {
  // Two files with one MD5 digest for real: the published colliding blocks, each followed by the
  // same padding. The blocks lie in the sampled head, so the kept one is staged with the
  // newcomer's sample, as only a fingerprint collision would give it; the index digests it.
  const std::string padding(kGroupFileSize - kCollisionA.size(), 'p');
  const std::string kept = Put("kept", kCollisionA + padding);
  const std::string newcomer = Put("newcomer", kCollisionB + padding);
  TImageEntry kept_probe = Unregistered(kept), probe = Unregistered(newcomer);
  ASSERT_TRUE(kept_probe.GenerateHash() && probe.GenerateHash() && probe.TakeSample());
  ASSERT_EQ(kept_probe.MD5Hash, probe.MD5Hash);
  TImageEntry& staged = StageEntry(kept);
  staged.Sample = probe.Sample;
  staged.HasSample = true;
  SizeIndex.Insert(TBoxedInteger::Create(staged.Size), &staged);
  SampleIndex.Add(staged);
  // A second kept file of that size and sample makes a group of two: the newcomer is told apart
  // by digest.
  std::string other = kCollisionB + padding;
  other[kGroupFileSize / 2] = 'o';
  ASSERT_NE(TImageEntry::Create(Put("other", other)), nullptr);

  EXPECT_NE(TImageEntry::Create(newcomer), nullptr);
  EXPECT_TRUE(Exists(newcomer));
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(HashIndex.Find(&probe),
            &staged);  // the kept file was digested; the newcomer stayed out
  EXPECT_EQ(HashIndex.Count(), 2u);
  // A true copy in the group is still caught by its digest.
  EXPECT_EQ(TImageEntry::Create(Put("other-copy", other)), nullptr);
  EXPECT_EQ(hooks.lines, std::vector<std::string>{Discarded(dir / "other-copy", dir / "other")});
}

TEST_F(DuplicateIndex, EqualSamplesOrDigestsOfDifferentSizesKeepBothFiles) {
  // A longer kept file that starts with a newcomer's bytes and shares its sample fingerprint or
  // its digest: only a collision across sizes could produce this, so it is staged by hand. Up to
  // the newcomer's size the two hold the same bytes; only the sizes tell them apart.
  std::string other_head = SameSample('c');
  other_head[0] = 'o';
  struct Case {
    const char* label;
    bool digest;
    std::vector<std::string> others;  // kept files of the newcomer's size
  };
  const Case cases[] = {
      // One with another sample: the newcomer's sample is looked up.
      {"equal sample", false, {other_head}},
      // Two with its sample: the newcomer is told apart by digest.
      {"equal digest", true, {SameSample('a'), SameSample('b')}},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    const std::string newcomer = folder / "newcomer";
    WriteFile(newcomer, SameSample('c'));
    TImageEntry probe = Unregistered(newcomer);
    ASSERT_TRUE(probe.GenerateHash() && probe.TakeSample());
    WriteFile(folder / "longer", SameSample('c') + "and more");
    TImageEntry& longer = StageEntry(folder / "longer");
    if (c.digest) {
      longer.MD5Hash = probe.MD5Hash;
      longer.HasHash = 1;
      HashIndex.Insert(&longer);
    } else {
      longer.Sample = probe.Sample;
      longer.HasSample = true;
      SampleIndex.Add(longer);
    }
    for (size_t i = 0; i < c.others.size(); ++i) {
      WriteFile(folder / std::to_string(i), c.others[i]);
      ASSERT_NE(TImageEntry::Create(folder / std::to_string(i)), nullptr) << c.label;
    }

    EXPECT_NE(TImageEntry::Create(newcomer), nullptr) << c.label;
    EXPECT_TRUE(Exists(newcomer)) << c.label;
    EXPECT_TRUE(Exists(folder / "longer")) << c.label;
    EXPECT_TRUE(hooks.lines.empty()) << c.label;
    if (c.digest) {
      EXPECT_EQ(HashIndex.Find(&probe), &longer);  // the later equal digest stayed out
    }
  }
}

TEST_F(DuplicateIndex, FilesThatDifferOnlyBeyondTheFirstChunkAreBothKept) {
  // The comparison reads in chunks; these files share their samples and differ in one byte, at
  // the end of the first chunk, at the start of the second, or in the last.
  constexpr size_t kChunk = kCompareChunkBytes, kSize = 2 * kChunk + kChunk / 2;
  for (const size_t at : {kChunk - 1, kChunk, 2 * kChunk + 7}) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    std::string bytes(kSize, 'c');
    WriteFile(folder / "kept", bytes);
    bytes[at] = 'd';
    WriteFile(folder / "other", bytes);
    TImageEntry::Create(folder / "kept");
    EXPECT_NE(TImageEntry::Create(folder / "other"), nullptr) << at;
    EXPECT_TRUE(Exists(folder / "other")) << at;
    // A true copy is compared across every chunk and deleted.
    WriteFile(folder / "copy", bytes);
    EXPECT_EQ(TImageEntry::Create(folder / "copy"), nullptr) << at;
    EXPECT_EQ(hooks.lines, std::vector<std::string>{Discarded(folder / "copy", folder / "other")})
        << at;
  }
}

TEST_F(DuplicateIndex, SizesBeyondThirtyTwoBitsAreKeptApart) {
  // 2^32 + 1 bytes of zeros (sparse) and a single zero byte: equal if sizes wrapped at 32 bits.
  const std::string big = Put("big", "");
  ASSERT_TRUE(testing_support::SetFileSize(big, (int64_t{1} << 32) + 1));
  TImageEntry* entry = TImageEntry::Create(big);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Size, (int64_t{1} << 32) + 1);
  EXPECT_NE(TImageEntry::Create(Put("one", std::string(1, '\0'))), nullptr);
  EXPECT_TRUE(Exists(dir / "one"));
  EXPECT_EQ(HashIndex.Count(), 0u);  // different sizes: nothing was read
}

// Two copies of the program at work in one folder

#ifndef _WIN32
namespace {

// One copy of the program in a child process, which stops at every step of a removal until the
// test tells it to go on: it reports each stop ('C' compared, 'L' locked) and its end ('E').
class RacingCopy {
 public:
  // Registers `first`, then `second`, which it finds a copy of the first.
  RacingCopy(const std::string& first, TFileOrigin first_origin, const std::string& second,
             TFileOrigin second_origin) {
    int report[2], go[2];
    if (pipe(report) != 0 || pipe(go) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      report_fd_ = report[1];
      go_fd_ = go[0];
      ResetIndexes();
      RemovalStepHook = [](TRemovalStep step, const std::string&) {
        Send(report_fd_, step == TRemovalStep::kCompared ? 'C' : 'L');
        char go_on;
        if (read(go_fd_, &go_on, 1) != 1) _exit(1);
      };
      TImageEntry::Create(first, first_origin);
      TImageEntry::Create(second, second_origin);
      Send(report_fd_, 'E');
      _exit(0);
    }
    close(report[1]);
    close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  ~RacingCopy() {
    close(go_);
    close(report_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // The next stop reported, or '?' when none came within a minute (a copy that hangs).
  char NextStop() {
    pollfd ready = {report_, POLLIN, 0};
    char stop = '?';
    if (poll(&ready, 1, 60 * 1000) == 1 && read(report_, &stop, 1) != 1) stop = '?';
    last_ = stop;
    return stop;
  }
  // Lets the copy go on to its next stop, unless it has ended.
  void GoOn() {
    if (last_ == 'E' || last_ == '?') return;
    Send(go_, 'g');
    NextStop();
  }
  char Last() const { return last_; }

 private:
  static void Send(int fd, char byte) {
    if (write(fd, &byte, 1) != 1) _exit(1);
  }
  static inline int report_fd_ = -1, go_fd_ = -1;
  pid_t pid_ = -1;
  int report_ = -1, go_ = -1;
  char last_ = 0;
};

}  // namespace
#endif

TEST_F(DuplicateIndex, ADuplicateWhosePairAnotherCopyIsRemovingStaysWithALine) {
  // Another copy of the program holds the kept file's exclusive lock: it is removing that file
  // in favour of this one.
  const std::string kept = Put("kept.jpg", "the one image"),
                    copy = Put("copy.jpg", "the one image");
  TImageEntry::Create(kept, TFileOrigin::kFound);
  fs::File other_copy = fs::File::OpenRead(kept);
  ASSERT_TRUE(other_copy.TryLock());
  EXPECT_EQ(TImageEntry::Create(copy), nullptr);
  EXPECT_TRUE(Exists(copy));
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                "Duplicate detected at " + copy + ". Deleting... (same as " + kept + ")",
                "Cannot delete " + copy + ": it or the copy kept is locked by another process"}));
}

TEST_F(DuplicateIndex, TwoCopiesRemovingOnePairTheOppositeWayRoundLeaveOneOfIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the copies race in forked children, and Windows has no fork; "
                  "AtRemovalStep tests lone steps of a removal here";
#else
  // Copy A crawls into a folder that holds keep.jpg and downloads 3001.jpg, a copy of it; copy B
  // cleans the folder and met 3001.jpg first. Each has compared the pair and judged the other
  // file the duplicate; then they go on in every order, one step at a time.
  for (const std::string order : {"AABB", "ABAB", "ABBA", "BAAB", "BABA", "BBAA"}) {
    ScopedTempDir folder;
    const std::string keep = folder / "keep.jpg", download = folder / "3001.jpg";
    WriteFile(keep, "the one image");
    WriteFile(download, "the one image");
    RacingCopy a(keep, TFileOrigin::kFound, download, TFileOrigin::kDownloaded);
    RacingCopy b(download, TFileOrigin::kFound, keep, TFileOrigin::kFound);
    ASSERT_EQ(a.NextStop(), 'C') << order;
    ASSERT_EQ(b.NextStop(), 'C') << order;
    for (const char copy : order) (copy == 'A' ? a : b).GoOn();
    EXPECT_EQ(a.Last(), 'E') << order;
    EXPECT_EQ(b.Last(), 'E') << order;
    const bool keep_stays = Exists(keep), download_stays = Exists(download);
    EXPECT_TRUE(keep_stays || download_stays) << order;
    // One after the other, the second finds the file it would keep gone and keeps its own.
    if (order == "AABB" || order == "BBAA") {
      EXPECT_NE(keep_stays, download_stays) << order;
    }
  }
#endif
}

// Where a duplicate goes

TEST_F(DuplicateIndex, AFoundDuplicateGoesToTheTrashAndADownloadedOneIsDiscarded) {
  struct Case {
    const char* label;
    TFileOrigin origin;
    bool delete_for_good;
    const char* where;
    bool in_trash;
    int64_t discarded, trashed, deleted_for_good;
  };
  const Case cases[] = {
      {"found", TFileOrigin::kFound, false, "moved to the trash", true, 0, 1, 0},
      {"downloaded", TFileOrigin::kDownloaded, false, "discarded", false, 1, 0, 0},
      {"found, deleting for good", TFileOrigin::kFound, true, "deleted for good", false, 0, 0, 1},
      {"downloaded, deleting for good", TFileOrigin::kDownloaded, true, "discarded", false, 1, 0,
       0},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    ResetRunStats(TRunKind::kCleanUp);
    hooks.lines.clear();
    RunOptions.DeleteForGood = c.delete_for_good;
    ScopedTempDir folder;
    WriteFile(folder / "kept.jpg", "the one image");
    WriteFile(folder / "copy.jpg", "the one image");
    TImageEntry::Create(folder / "kept.jpg", TFileOrigin::kFound);
    EXPECT_EQ(TImageEntry::Create(folder / "copy.jpg", c.origin), nullptr) << c.label;
    RunOptions.DeleteForGood = false;

    EXPECT_EQ(hooks.lines, std::vector<std::string>{"Duplicate detected at " + folder / "copy.jpg" +
                                                    ". Deleting... (same as " +
                                                    folder / "kept.jpg" + "; " + c.where + ")"})
        << c.label;
    EXPECT_EQ(testing_support::ListTree(folder.path()), std::vector<std::string>{"kept.jpg"})
        << c.label;
    const std::string trashed = testing_support::TrashedCopyOf(folder / "copy.jpg");
    EXPECT_EQ(!trashed.empty(), c.in_trash) << c.label;
    if (c.in_trash) {
      EXPECT_EQ(ReadFile(trashed), "the one image") << c.label;
    }
    EXPECT_EQ(RunStats.DuplicatesDiscarded, c.discarded) << c.label;
    EXPECT_EQ(RunStats.DuplicatesTrashed, c.trashed) << c.label;
    EXPECT_EQ(RunStats.BytesTrashed, c.trashed * 13) << c.label;
    EXPECT_EQ(RunStats.DuplicatesDeletedForGood, c.deleted_for_good) << c.label;
    EXPECT_EQ(RunStats.BytesFreed, (c.discarded + c.deleted_for_good) * 13) << c.label;
  }
}

TEST_F(DuplicateIndex, AFoundDuplicateNoTrashCanTakeStaysSaidAndCountedUnlessDeletingForGood) {
  // Volumes on which no trash of the user's can take a file, as GIO finds them: the duplicate is
  // deleted only by a run asked to delete for good.
#ifdef _WIN32
  GTEST_SKIP() << "these volumes are Linux mounts; RecycleBin tests a drive without a Recycle Bin";
#else
  const std::string own_trash = ".Trash-" + std::to_string(geteuid());
  using Kind = testing_support::ScopedTmpfs::Kind;
  struct Case {
    const char* label;
    Kind kind;
    std::function<void(const std::string& volume)> plant;
  };
  const Case cases[] = {
      {"tmpfs", Kind::kTmpfs, nullptr},
      {"bind mount of the home's disk", Kind::kBindOfHomeDisk, nullptr},
      {"trash folder's name taken by a file", Kind::kRamfs,
       [&](const std::string& volume) { WriteFile(volume + "/" + own_trash, "a file"); }},
      {"trash folder's name taken by a link", Kind::kRamfs,
       [&](const std::string& volume) {
         ASSERT_EQ(symlink(volume.c_str(), (volume + "/" + own_trash).c_str()), 0);
       }},
      {"trash folder planted by another user", Kind::kRamfs,
       [&](const std::string& volume) {
         const std::string planted = volume + "/" + own_trash;
         ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
         ASSERT_EQ(chown(planted.c_str(), geteuid() + 1, getegid()), 0);
       }},
  };
  for (const Case& c : cases) {
    for (const bool delete_for_good : {false, true}) {
      const std::string label = c.label + std::string(delete_for_good ? ", deleting" : "");
      testing_support::ScopedTmpfs volume(c.kind);
      if (!volume.Mounted()) GTEST_SKIP() << volume.Failure();
      if (c.plant) c.plant(volume.path());
      ResetIndexes();
      ResetRunStats(TRunKind::kCleanUp);
      hooks.lines.clear();
      RunOptions.DeleteForGood = delete_for_good;
      const std::string kept = volume / "kept.jpg", copy = volume / "copy.jpg";
      WriteFile(kept, "the one image");
      WriteFile(copy, "the one image");
      TImageEntry::Create(kept, TFileOrigin::kFound);
      EXPECT_EQ(TImageEntry::Create(copy, TFileOrigin::kFound), nullptr) << label;
      RunOptions.DeleteForGood = false;

      EXPECT_TRUE(Exists(kept)) << label;
      EXPECT_EQ(Exists(copy), !delete_for_good) << label;
      EXPECT_EQ(RunStats.DuplicatesTrashed, 0) << label;
      EXPECT_EQ(RunStats.DuplicatesDeletedForGood, delete_for_good ? 1 : 0) << label;
      EXPECT_EQ(RunStats.DuplicatesKeptWithoutTrash, delete_for_good ? 0 : 1) << label;
      const std::string found = "Duplicate detected at " + copy + ". Deleting... (same as " + kept;
      if (delete_for_good) {
        EXPECT_EQ(hooks.lines, std::vector<std::string>{found + "; deleted for good)"}) << label;
        continue;
      }
      ASSERT_EQ(hooks.lines.size(), 2u) << label;
      EXPECT_EQ(hooks.lines[0], found + ")") << label;
      // Why, in GIO's words, and how such copies go.
      const std::string head = "Kept " + copy + ": no trash could take it (";
      const std::string tail = "); brindle-crawl --delete removes such copies for good";
      EXPECT_EQ(hooks.lines[1].rfind(head, 0), 0u) << hooks.lines[1];
      EXPECT_GT(hooks.lines[1].size(), head.size() + tail.size()) << hooks.lines[1];
      EXPECT_EQ(hooks.lines[1].substr(hooks.lines[1].size() - tail.size()), tail) << hooks.lines[1];
      EXPECT_EQ(RunSummary(RunStats),
                "0 files scanned, 0 duplicates moved to the trash; 1 duplicate kept: no trash "
                "could take it.")
          << label;
    }
  }
#endif
}

TEST_F(DuplicateIndex, AFoundDuplicateTheTrashRefusesStays) {
  // The home trash cannot be made: a file has its name.
  const std::string trash = testing_support::TrashFolder();
  if (trash.empty()) GTEST_SKIP() << "this system's trash has no folder a test can take away";
  std::filesystem::create_directories(trash);
  ASSERT_TRUE(testing_support::RenameOver(trash, trash + ".aside"));
  WriteFile(trash, "not a folder");
  ResetRunStats(TRunKind::kCleanUp);
  const std::string kept = Put("kept.jpg", "the one image"),
                    copy = Put("copy.jpg", "the one image");
  TImageEntry::Create(kept, TFileOrigin::kFound);
  EXPECT_EQ(TImageEntry::Create(copy, TFileOrigin::kFound), nullptr);
  testing_support::RemoveFile(trash);
  testing_support::RenameOver(trash + ".aside", trash);

  EXPECT_TRUE(Exists(copy));
  ASSERT_EQ(hooks.lines.size(), 2u);
  EXPECT_EQ(hooks.lines[0],
            "Duplicate detected at " + copy + ". Deleting... (same as " + kept + ")");
  EXPECT_EQ(hooks.lines[1].rfind("Kept " + copy + ": no trash could take it (", 0), 0u)
      << hooks.lines[1];
  EXPECT_EQ(RunStats.DuplicatesKeptWithoutTrash, 1);
  EXPECT_EQ(RunStats.DuplicatesDeletedForGood, 0);
}

namespace {

void SetModified(const std::string& path, int64_t seconds) {
  ASSERT_TRUE(testing_support::SetFileTime(path, seconds)) << path;
}

}  // namespace

TEST_F(DuplicateIndex, ADownloadedImageIsTheCopyDiscardedWhateverTheRule) {
  struct Case {
    const char* label;
    TKeepRule rule;
    bool downloaded_first;  // registered before the file found in the folder
    int64_t found_time, downloaded_time;
  };
  const Case cases[] = {
      {"newest, the download newer", TKeepRule::kNewest, false, 100, 200},
      {"oldest, the download older", TKeepRule::kOldest, false, 200, 100},
      {"oldest, the download first and newer", TKeepRule::kOldest, true, 100, 200},
      {"newest, the download first and older", TKeepRule::kNewest, true, 200, 100},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    RunOptions.Keep = c.rule;
    ScopedTempDir folder;
    const std::string found = folder / "found.jpg", downloaded = folder / "d.jpg";
    WriteFile(found, "the one image");
    WriteFile(downloaded, "the one image");
    SetModified(found, c.found_time);
    SetModified(downloaded, c.downloaded_time);
    if (c.downloaded_first) {
      ASSERT_NE(TImageEntry::Create(downloaded, TFileOrigin::kDownloaded), nullptr) << c.label;
      // The download stays: a file found after it goes to the trash, as a found copy does.
      EXPECT_EQ(TImageEntry::Create(found, TFileOrigin::kFound), nullptr) << c.label;
      EXPECT_EQ(hooks.lines, std::vector<std::string>{"Duplicate detected at " + found +
                                                      ". Deleting... (same as " + downloaded +
                                                      "; moved to the trash)"})
          << c.label;
      EXPECT_EQ(testing_support::ListTree(folder.path()), std::vector<std::string>{"d.jpg"})
          << c.label;
      continue;
    }
    ASSERT_NE(TImageEntry::Create(found, TFileOrigin::kFound), nullptr) << c.label;
    std::string kept_path;
    EXPECT_EQ(TImageEntry::Create(downloaded, TFileOrigin::kDownloaded, &kept_path), nullptr)
        << c.label;
    EXPECT_EQ(kept_path, found) << c.label;
    EXPECT_EQ(hooks.lines,
              std::vector<std::string>{"Duplicate detected at " + downloaded +
                                       ". Deleting... (same as " + found + "; discarded)"})
        << c.label;
    EXPECT_EQ(testing_support::ListTree(folder.path()), std::vector<std::string>{"found.jpg"})
        << c.label;
  }
}

TEST_F(DuplicateIndex, AFileMetLaterThatTheRuleKeepsTakesTheEntryAndTheOtherGoes) {
  // The file registered first is the newer one: the one met later takes its place in every
  // index, so a third copy, whichever its name, is a copy of the file that stayed.
  const std::string newer = Put("a.jpg", "the one image"), older = Put("b.jpg", "the one image");
  const std::string third = Put("c.jpg", "the one image");
  SetModified(newer, 200);
  SetModified(older, 100);
  SetModified(third, 300);
  ASSERT_NE(TImageEntry::Create(newer, TFileOrigin::kFound), nullptr);
  TImageEntry* entry = TImageEntry::Create(older, TFileOrigin::kFound);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Path, older);
  EXPECT_EQ(RegisteredEntryCount(), 1u);
  EXPECT_EQ(TImageEntry::Create(third, TFileOrigin::kFound), nullptr);
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{"Duplicate detected at " + newer + ". Deleting... (same as " +
                                          older + "; moved to the trash)",
                                      "Duplicate detected at " + third + ". Deleting... (same as " +
                                          older + "; moved to the trash)"}));
  EXPECT_EQ(testing_support::ListTree(dir.path()), std::vector<std::string>{"b.jpg"});
}

TEST_F(DuplicateIndex, AFileRegisteredFirstThatTheRuleRemovesIsRemovedOnlyIfUnchanged) {
  // As the other way round: either name of the pair taken by another file between the
  // comparison and the removal leaves both files.
  struct Case {
    const char* label;
    const char* swapped;
    TRemovalStep when;
    const char* why;
  };
  const Case cases[] = {
      {"registered, compared", "first.jpg", TRemovalStep::kCompared,
       "it changed after it was compared"},
      {"registered, locked", "first.jpg", TRemovalStep::kLocked,
       "it changed after it was compared"},
      {"kept, compared", "older.jpg", TRemovalStep::kCompared,
       "the copy kept changed after it was compared"},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    const std::string first = folder / "first.jpg", older = folder / "older.jpg";
    const std::string swapped = folder / c.swapped;
    WriteFile(first, "same bytes");
    WriteFile(older, "same bytes");
    SetModified(first, 200);
    SetModified(older, 100);
    TImageEntry::Create(first, TFileOrigin::kFound);
    bool swapped_in = false;
    AtRemovalStep swap(c.when, [&](const std::string&) {
      WriteFile(folder / "swap", "someone's new file");
      swapped_in = testing_support::RenameOver(folder / "swap", swapped);
    });
    EXPECT_NE(TImageEntry::Create(older, TFileOrigin::kFound), nullptr) << c.label;
    if (!swapped_in) {
      // The file held by its removal kept its name: it goes as compared.
      EXPECT_TRUE(kAHeldFileMayRefuseARename && c.when == TRemovalStep::kLocked) << c.label;
      EXPECT_EQ(testing_support::ListTree(folder.path()),
                (std::vector<std::string>{"older.jpg", "swap"}))
          << c.label;
      EXPECT_EQ(hooks.lines, std::vector<std::string>{"Duplicate detected at " + first +
                                                      ". Deleting... (same as " + older +
                                                      "; moved to the trash)"})
          << c.label;
      continue;
    }
    EXPECT_EQ(testing_support::ListTree(folder.path()),
              (std::vector<std::string>{"first.jpg", "older.jpg"}))
        << c.label;
    EXPECT_EQ(ReadFile(swapped), "someone's new file") << c.label;
    EXPECT_EQ(hooks.lines, (std::vector<std::string>{"Duplicate detected at " + first +
                                                         ". Deleting... (same as " + older + ")",
                                                     "Cannot delete " + first + ": " + c.why}))
        << c.label;
  }
}

TEST(KeepRule, TimesThenNameLengthsThenTheOrderMetDecide) {
  struct Case {
    TKeepRule rule;
    const char* registered;
    int64_t registered_time;
    const char* later;
    int64_t later_time;
    bool later_kept;
  };
  const Case cases[] = {
      {TKeepRule::kOldest, "/f/a.jpg", 2, "/f/b.jpg", 1, true},
      {TKeepRule::kOldest, "/f/a.jpg", 1, "/f/b.jpg", 2, false},
      {TKeepRule::kOldest, "/f/a.jpg", 1, "/f/b-long-name.jpg", 2, false},
      {TKeepRule::kOldest, "/f/a-long-name.jpg", 1, "/f/b.jpg", 2, false},
      {TKeepRule::kOldest, "/f/orig-copy.jpg", 1, "/f/orig.jpg", 1, true},
      {TKeepRule::kOldest, "/f/orig.jpg", 1, "/f/orig-copy.jpg", 1, false},
      {TKeepRule::kOldest, "/f/a.jpg", 1, "/f/b.jpg", 1, false},
      // The name, not the path: a deeper folder is no longer name.
      {TKeepRule::kOldest, "/f/aa.jpg", 1, "/f/deep/folder/b.jpg", 1, true},
      {TKeepRule::kNewest, "/f/a.jpg", 2, "/f/b.jpg", 1, false},
      {TKeepRule::kNewest, "/f/a.jpg", 1, "/f/b.jpg", 2, true},
      {TKeepRule::kNewest, "/f/orig-copy.jpg", 1, "/f/orig.jpg", 1, true},
      {TKeepRule::kNewest, "/f/orig.jpg", 1, "/f/orig-copy.jpg", 1, false},
      {TKeepRule::kNewest, "/f/a.jpg", 1, "/f/b.jpg", 1, false},
      {TKeepRule::kFirstFound, "/f/a.jpg", 2, "/f/b.jpg", 1, false},
      {TKeepRule::kFirstFound, "/f/a.jpg", 1, "/f/b.jpg", 2, false},
      {TKeepRule::kFirstFound, "/f/orig-copy.jpg", 1, "/f/orig.jpg", 1, false},
  };
  for (const Case& c : cases) {
    TImageEntry registered, later;
    registered.Path = c.registered;
    registered.Identity.modified_ns = c.registered_time;
    later.Path = c.later;
    later.Identity.modified_ns = c.later_time;
    EXPECT_EQ(KeepsLaterFound(registered, later, c.rule), c.later_kept)
        << static_cast<int>(c.rule) << " " << c.registered << " " << c.later;
  }
}
