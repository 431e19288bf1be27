#include "dedupe/duplicate_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "dedupe/read_stats.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "tests/dedupe_fixture.h"
#include "tests/testing.h"

using testing_support::DedupeTest;
using testing_support::Exists;
using testing_support::HookRecorder;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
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

class DuplicateIndex : public DedupeTest {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
};

std::string Duplicate(const std::string& path) {
  return "Duplicate detected at " + path + ". Deleting...";
}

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
  EXPECT_EQ(hooks.lines, std::vector<std::string>{Duplicate(dir / "c.jpg")});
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

TEST_F(DuplicateIndex, EmptyFilesAreDuplicatesOfEachOther) {
  TImageEntry::Create(Put("first", ""));
  EXPECT_EQ(TImageEntry::Create(Put("second", "")), nullptr);
  EXPECT_TRUE(Exists(dir / "first"));
  EXPECT_FALSE(Exists(dir / "second"));
}

TEST_F(DuplicateIndex, NothingAtThePathChangesNothing) {
  TImageEntry::Create(Put("a", "x"));
  EXPECT_EQ(TImageEntry::Create(dir / "missing"), nullptr);
  EXPECT_EQ(TImageEntry::Create(dir.path()), nullptr);
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
}

TEST_F(DuplicateIndex, WithoutALogHookADuplicateIsDeletedSilently) {
  OnLogMessage = nullptr;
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
      {"removed", [](const std::string& p) { unlink(p.c_str()); }},
      {"truncated", [](const std::string& p) { truncate(p.c_str(), 10); }},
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
    EXPECT_EQ(hooks.lines, (std::vector<std::string>{"Cannot read " + first, Duplicate(third)}))
        << c.label;
  }
}

TEST_F(DuplicateIndex, SpecialFilesAndLinksAreNeitherOpenedNorRegistered) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string target = Put("target", "");
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(TImageEntry::Create(dir / "pipe"), nullptr);  // would block if the FIFO were opened
  EXPECT_EQ(TImageEntry::Create(dir / "link"), nullptr);
  EXPECT_NE(TImageEntry::Create(target), nullptr);  // the file itself is registered
  EXPECT_TRUE(Exists(dir / "pipe"));
  EXPECT_TRUE(Exists(dir / "link"));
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

TEST_F(DuplicateIndex, AFileSwappedInAfterTheComparisonIsNotDeleted) {
  // The duplicate's name is taken by another file between the comparison and the deletion, as
  // another program may do while the log line is shown.
  const std::string kept = Put("kept", "same bytes");
  TImageEntry::Create(kept);
  const std::string copy = Put("copy", "same bytes");
  hooks.on_line = [&](const std::string& line) {
    if (line.rfind("Duplicate detected at ", 0) != 0) return;
    WriteFile(dir / "swap", "someone's new file");
    rename((dir / "swap").c_str(), copy.c_str());
  };
  EXPECT_EQ(TImageEntry::Create(copy), nullptr);
  EXPECT_EQ(ReadFile(copy), "someone's new file");
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{Duplicate(copy), "Cannot delete " + copy +
                                                                        ": it changed after it "
                                                                        "was compared"}));
}

TEST_F(DuplicateIndex, OneFileReachedTwiceIsNotItsOwnDuplicate) {
  const std::string original = Put("original", "shared bytes");
  ASSERT_EQ(link(original.c_str(), (dir / "hardlink").c_str()), 0);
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
  EXPECT_EQ(hooks.lines, std::vector<std::string>{Duplicate(dir / "other-copy")});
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
    if (c.digest) EXPECT_EQ(HashIndex.Find(&probe), &longer);  // the later equal digest stayed out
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
    EXPECT_EQ(hooks.lines, std::vector<std::string>{Duplicate(folder / "copy")}) << at;
  }
}

TEST_F(DuplicateIndex, SizesBeyondThirtyTwoBitsAreKeptApart) {
  // 2^32 + 1 bytes of zeros (sparse) and a single zero byte: equal if sizes wrapped at 32 bits.
  const std::string big = dir / "big";
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (int64_t{1} << 32) + 1), 0);
  close(fd);
  TImageEntry* entry = TImageEntry::Create(big);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Size, (int64_t{1} << 32) + 1);
  EXPECT_NE(TImageEntry::Create(Put("one", std::string(1, '\0'))), nullptr);
  EXPECT_TRUE(Exists(dir / "one"));
  EXPECT_EQ(HashIndex.Count(), 0u);  // different sizes: nothing was read
}
