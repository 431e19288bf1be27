#include "dedupe/image_entry.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "dedupe/duplicate_index.h"
#include "dedupe/file_compare.h"
#include "dedupe/read_stats.h"
#include "platform/fs.h"
#include "report/hooks.h"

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

}  // namespace

void InitDuplicateDetection() {
  if (DigestContext) return;
  Md5Algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  DigestContext = EVP_MD_CTX_new();
  if (!Md5Algorithm || !DigestContext) throw std::runtime_error("MD5 is not available");
  ResetIndexes();
}

int32_t TImageEntry::Compare(const TImageEntry& other) const {
  for (size_t i = 0; i < MD5Hash.size(); ++i) {
    if (MD5Hash[i] < other.MD5Hash[i]) return -1;
    if (MD5Hash[i] > other.MD5Hash[i]) return 1;
  }
  return 0;
}

bool TImageEntry::GenerateHash() {
  InitDuplicateDetection();
  fs::File file = fs::File::OpenRead(Path);
  fs::FileIdentity now;
  // A file that changed since it was registered is not the one whose size was recorded.
  if (!file.IsRegular() || !file.Identity(&now) || !(now == Identity)) return false;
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

bool TImageEntry::HashOrReport() {
  if (GenerateHash()) return true;
  ReadFailed = true;
  LogMessage("Cannot read " + Path);
  return false;
}

void TImageEntry::GenerateHashAndInsert() {
  if (!HashOrReport()) return;
  // Only a file of another size can already hold this digest (every file of this size so far is
  // this one), so it cannot be a duplicate: both stay, and the digest index keeps the earlier one.
  if (HashIndex.Find(this)) return;
  HashIndex.Insert(this);
}

int32_t TImageEntry::IsDuplicate() {
  TImageEntry* representative = SizeIndex.Find(TBoxedInteger::Create(Size));
  if (!representative) return 0;
  if (!representative->HasHash && !representative->ReadFailed)
    representative->GenerateHashAndInsert();
  if (!HasHash && !HashOrReport()) return 0;
  TImageEntry* twin = HashIndex.Find(this);
  if (!twin) {
    HashIndex.Insert(this);
    return 0;
  }
  // Equal digests are not proof: MD5 collisions are cheap to make. Only bytes that match, in a
  // different file that stays on disk, justify deleting this one. Otherwise it stays, registered
  // by size only, so the digest index still holds one entry per digest.
  return twin->Size == Size &&
         CompareFiles({twin->Path, twin->Identity}, {Path, Identity}, Size) == FileMatch::kEqual;
}

TImageEntry* TImageEntry::Create(const std::string& path) {
  // One look at the entry gives its type, size and identity. Only regular files are registered:
  // a link is not a file of its own, and opening a FIFO or a device could block or have effects.
  const fs::EntryInfo info = fs::InspectEntry(path);
  if (info.kind != fs::EntryKind::kRegular) return nullptr;
  TImageEntry& entry = NewRegisteredEntry();
  entry.Path = path;
  entry.Size = info.size;
  entry.Identity = info.identity;
  if (entry.IsDuplicate()) {
    const fs::FileIdentity compared = entry.Identity;
    DropNewestEntry();
    LogMessage("Duplicate detected at " + path + ". Deleting...");
    // Only the very file that was compared goes, not one swapped in under its name since.
    const int error = fs::DeleteIfUnchanged(path, compared);
    if (error != 0)
      LogMessage("Cannot delete " + path + ": " +
                 (error == ESTALE ? "it changed after it was compared" : std::strerror(error)));
    return nullptr;
  }
  SizeIndex.Insert(TBoxedInteger::Create(entry.Size), &entry);
  return &entry;
}
