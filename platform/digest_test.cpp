/*
 * Checks the digest functions against published values, then checks that a stream agrees with the
 * one-piece call. Results are compared as lowercase hex, so a failure prints readable text. The
 * stream tests reuse one object across several digests, which relies on Begin clearing the state
 * each time.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The high four bits of each byte come first: 0xd4 becomes "d4", and a small byte such as 0x09
// keeps its leading zero as "09".
template <size_t N>
std::string Hex(const std::array<unsigned char, N>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

struct KnownDigest {
  std::string input;
  const char* md5;
  const char* sha256;
};

// RFC 1321's test suite for MD5, and the SHA-256 digests of the same texts (FIPS 180-2's
// examples among them).
const KnownDigest kKnown[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"a", "0cc175b9c0f1b6a831c399e269772661",
     "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
     "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a",
     "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e"},
};

TEST(Digest, GivesTheKnownDigestsOfTheReferenceTexts) {
  for (const KnownDigest& known : kKnown) {
    digest::Md5Bytes md5{};
    digest::Sha256Bytes sha256{};
    // ASSERT stops the test when a call fails, so the hex comparisons below see only digests that
    // were really computed.
    ASSERT_TRUE(digest::Md5(known.input, &md5)) << known.input;
    ASSERT_TRUE(digest::Sha256(known.input, &sha256)) << known.input;
    EXPECT_EQ(Hex(md5), known.md5) << known.input;
    EXPECT_EQ(Hex(sha256), known.sha256) << known.input;
  }
}

TEST(Digest, AStreamInPiecesGivesTheDigestOfTheWhole) {
  std::string bytes(300000, '\0');
  // The i / 7 term shifts the pattern every seven bytes, so pieces added out of order or at a
  // wrong offset would change the digest.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  digest::Md5Bytes whole{};
  ASSERT_TRUE(digest::Md5(bytes, &whole));
  digest::Md5Stream stream;
  ASSERT_TRUE(stream.Usable());
  // MD5 works on 64-byte blocks, so these sizes feed it less than a block, exactly one, one byte
  // over, many at once and everything. With 4096 the last of the 74 pieces holds 992 bytes, which
  // std::min below works out.
  for (size_t piece : {size_t{1}, size_t{64}, size_t{65}, size_t{4096}, bytes.size()}) {
    ASSERT_TRUE(stream.Begin());
    for (size_t at = 0; at < bytes.size(); at += piece)
      ASSERT_TRUE(stream.Add(bytes.data() + at, std::min(piece, bytes.size() - at)));
    digest::Md5Bytes pieces{};
    ASSERT_TRUE(stream.Finish(&pieces));
    EXPECT_EQ(Hex(pieces), Hex(whole)) << "pieces of " << piece;
  }
}

TEST(Digest, BeginDropsWhatAnUnfinishedDigestHadTaken) {
  digest::Md5Stream stream;
  ASSERT_TRUE(stream.Begin());
  // If these nine bytes survived the second Begin, the result would be the digest of "left
  // overabc" and not that of "abc".
  ASSERT_TRUE(stream.Add("left over", 9));
  ASSERT_TRUE(stream.Begin());
  ASSERT_TRUE(stream.Add("abc", 3));
  digest::Md5Bytes md5{};
  ASSERT_TRUE(stream.Finish(&md5));
  EXPECT_EQ(Hex(md5), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
