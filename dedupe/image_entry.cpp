#include "dedupe/image_entry.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "dedupe/file_compare.h"
#include "dedupe/read_stats.h"
#include "platform/fs.h"

namespace {

// Every digest reads through this one buffer into this one context: nothing is allocated per file.
unsigned char HashBuffer[kHashBufferSize];
EVP_MD_CTX* DigestContext = nullptr;
EVP_MD* Md5Algorithm = nullptr;

int32_t ReadLittleEndianWord(const unsigned char* bytes) {
  const uint32_t word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  return static_cast<int32_t>(word);
}

// Opens the file of an entry for one pass, only while it is still the file registered: one that
// changed since is not the one whose size was recorded.
fs::File OpenUnchanged(const TImageEntry& entry) {
  fs::File file;
  if (OpenRegistered({entry.Path, entry.Identity}, &file) != FileMatch::kEqual) return fs::File();
  return file;
}

}  // namespace

void InitDuplicateDetection() {
  if (DigestContext) return;
  Md5Algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  DigestContext = EVP_MD_CTX_new();
  if (!Md5Algorithm || !DigestContext) throw std::runtime_error("MD5 is not available");
}

int32_t TImageEntry::Compare(const TImageEntry& other) const {
  for (size_t i = 0; i < MD5Hash.size(); ++i) {
    if (MD5Hash[i] < other.MD5Hash[i]) return -1;
    if (MD5Hash[i] > other.MD5Hash[i]) return 1;
  }
  return 0;
}

bool TImageEntry::TakeSample() {
  if (HasSample) return true;
  fs::File file = OpenUnchanged(*this);
  if (!file.IsOpen() || !FingerprintSample(file, Size, &Sample)) return false;
  DedupeReadStats.BytesRead += SampleBytes(Size);
  HasSample = true;
  return true;
}

bool TImageEntry::GenerateHash() {
  InitDuplicateDetection();
  fs::File file = OpenUnchanged(*this);
  if (!file.IsOpen()) return false;
  if (Size > kHashBufferSize) file.AdviseSequential();
  if (EVP_DigestInit_ex(DigestContext, Md5Algorithm, nullptr) != 1) return false;
  for (int64_t left = Size; left > 0; left -= kHashBufferSize) {
    const auto n = static_cast<size_t>(std::min(left, kHashBufferSize));
    if (file.ReadFully(HashBuffer, n) != n) return false;
    DedupeReadStats.BytesRead += n;
    if (EVP_DigestUpdate(DigestContext, HashBuffer, n) != 1) return false;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(DigestContext, digest, &length) != 1 || length != 16) return false;
  for (size_t i = 0; i < MD5Hash.size(); ++i) MD5Hash[i] = ReadLittleEndianWord(digest + 4 * i);
  HasHash = 1;
  return true;
}

FileMatch TImageEntry::CompareBytes(const TImageEntry& kept) const {
  return CompareFiles({kept.Path, kept.Identity}, {Path, Identity}, Size);
}
