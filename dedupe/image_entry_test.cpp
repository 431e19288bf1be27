#include "dedupe/image_entry.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/digest.h"
#include "platform/fs.h"
#include "tests/testing.h"

using testing_support::ScopedTempDir;
using testing_support::WriteFile;

namespace {

TMd5Words ReferenceDigest(const std::string& bytes) {
  // The digest in one piece; the index reads files through a buffer in many.
  digest::Md5Bytes digest{};
  EXPECT_TRUE(digest::Md5(bytes, &digest));
  TMd5Words words;
  for (int i = 0; i < 4; ++i) {
    uint32_t w = 0;
    for (int b = 3; b >= 0; --b) w = (w << 8) | digest[4 * i + b];
    words[i] = static_cast<int32_t>(w);
  }
  return words;
}

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

TImageEntry EntryFor(const std::string& path, int64_t size) {
  TImageEntry entry;
  entry.Path = path;
  entry.Size = size;
  entry.Identity = fs::InspectEntry(path).identity;
  return entry;
}

}  // namespace

TEST(GenerateHash, DigestsExactlySizeBytesAcrossBufferBoundaries) {
  ScopedTempDir dir;
  constexpr size_t kBuffer = kHashBufferSize;
  for (size_t size :
       {size_t{0}, size_t{1}, kBuffer - 1, kBuffer, kBuffer + 1, 2 * kBuffer, 3 * kBuffer + 5}) {
    const std::string bytes = Pattern(size);
    WriteFile(dir / "f", bytes);
    TImageEntry entry = EntryFor(dir / "f", static_cast<int64_t>(size));
    ASSERT_TRUE(entry.GenerateHash()) << size;
    EXPECT_EQ(entry.HasHash, 1);
    EXPECT_EQ(entry.MD5Hash, ReferenceDigest(bytes)) << size;
  }
}

TEST(GenerateHash, StoresDigestBytesAsLittleEndianWords) {
  ScopedTempDir dir;
  WriteFile(dir / "empty", "");
  TImageEntry entry = EntryFor(dir / "empty", 0);
  ASSERT_TRUE(entry.GenerateHash());
  // MD5("") = d41d8cd9 8f00b204 e9800998 ecf8427e
  EXPECT_EQ(entry.MD5Hash,
            (TMd5Words{static_cast<int32_t>(0xd98c1dd4u), static_cast<int32_t>(0x04b2008fu),
                       static_cast<int32_t>(0x980980e9u), static_cast<int32_t>(0x7e42f8ecu)}));
}

TEST(GenerateHash, CoversOnlyTheRecordedSizeOfAFileThatGrew) {
  ScopedTempDir dir;
  const std::string bytes = Pattern(20000);
  WriteFile(dir / "grown", bytes);
  TImageEntry entry = EntryFor(dir / "grown", 12345);
  ASSERT_TRUE(entry.GenerateHash());
  EXPECT_EQ(entry.MD5Hash, ReferenceDigest(bytes.substr(0, 12345)));
}

TEST(GenerateHash, FailsForFilesThatCannotBeReadInFull) {
  ScopedTempDir dir;
  WriteFile(dir / "short", "abc");
  TImageEntry shrunk = EntryFor(dir / "short", 10);
  EXPECT_FALSE(shrunk.GenerateHash());
  EXPECT_EQ(shrunk.HasHash, 0);
  TImageEntry missing = EntryFor(dir / "missing", 0);
  EXPECT_FALSE(missing.GenerateHash());
  TImageEntry folder = EntryFor(dir.path(), 0);
  EXPECT_FALSE(folder.GenerateHash());
}

TEST(Compare, OrdersDigestsBySignedWordsInTurn) {
  auto with = [](TMd5Words words) {
    TImageEntry e;
    e.MD5Hash = words;
    return e;
  };
  struct Case {
    TMd5Words a, b;
    int sign;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {{1, 2, 3, 4}, {1, 2, 3, 5}, -1},  // decided by the last word alone
      {{0, 0, 0, INT_MAX}, {0, 0, 0, INT_MIN}, 1},
      {{INT_MIN, 9, 9, 9}, {INT_MAX, 0, 0, 0}, -1},
      {{-1, 0, 0, 0}, {0, 0, 0, 0}, -1},
      {{5, INT_MIN, 0, 0}, {5, -1, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    const int ab = with(c.a).Compare(with(c.b));
    const int ba = with(c.b).Compare(with(c.a));
    EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
    EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
  }
  // Transitive over three digests far apart.
  TImageEntry lo = with({INT_MIN, 0, 0, 0}), mid = with({0, 0, 0, 0}),
              hi = with({INT_MAX, 0, 0, 0});
  EXPECT_LT(lo.Compare(mid), 0);
  EXPECT_LT(mid.Compare(hi), 0);
  EXPECT_LT(lo.Compare(hi), 0);
}
