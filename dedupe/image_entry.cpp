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
#include "report/run_summary.h"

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

void PrepareDigest() {
  if (DigestContext) return;
  Md5Algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  DigestContext = EVP_MD_CTX_new();
  if (!Md5Algorithm || !DigestContext) throw std::runtime_error("MD5 is not available");
}

void InitDuplicateDetection() {
  if (DigestContext) return;
  PrepareDigest();
  ResetIndexes();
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
  PrepareDigest();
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

bool TImageEntry::HashOrReport() {
  if (GenerateHash()) return true;
  ReadFailed = true;
  LogMessage("Cannot read " + Path);
  return false;
}

bool TImageEntry::SampleOrReport() {
  if (TakeSample()) return true;
  ReadFailed = true;
  LogMessage("Cannot read " + Path);
  return false;
}

void TImageEntry::GenerateHashAndInsert() {
  if (!HashOrReport()) return;
  // An entry already there with this digest is either a second path to this file (a hard link)
  // or a file of another size: neither makes this one a duplicate, and the digest index keeps
  // the earlier one.
  if (HashIndex.Find(this)) return;
  HashIndex.Insert(this);
}

int32_t TImageEntry::IsDuplicate() {
  // Size: the first file of a size stays unread until a second one arrives.
  TImageEntry* first = SizeIndex.Find(TBoxedInteger::Create(Size));
  if (!first) return 0;
  if (!first->HasSample && !first->ReadFailed && first->SampleOrReport()) SampleIndex.Add(*first);

  // Sample: a file whose sample no kept file of its size shares is new, read no further.
  if (!SampleOrReport()) return 0;  // stays, registered by size only
  TImageEntry* newest = SampleIndex.Find(*this);
  if (!newest) {
    SampleIndex.Add(*this);
    return 0;
  }

  // Contents, directly: with one kept file of this size and sample, one read of each decides,
  // stopping at the first difference.
  if (!newest->SampleGroupDigested && !newest->PreviousSameSample) {
    TImageEntry& kept = *newest;
    const FileMatch match = CompareFiles({kept.Path, kept.Identity}, {Path, Identity}, Size);
    if (match == FileMatch::kEqual) return 1;
    SampleIndex.Add(*this);
    // Two paths to one file can never be told apart by comparing them, and a third path or copy
    // would be compared with each in turn: from here on, the group is told apart by digests.
    if (match == FileMatch::kSameFile) {
      kept.GenerateHashAndInsert();
      SampleGroupDigested = true;
    }
    return 0;
  }

  // Contents, by digest: several kept files share this size and sample, so each is digested
  // once, and only the one with an equal digest is compared byte for byte.
  if (!newest->SampleGroupDigested) {
    for (TImageEntry* member = newest; member; member = member->PreviousSameSample)
      if (!member->HasHash && !member->ReadFailed) member->GenerateHashAndInsert();
    newest->SampleGroupDigested = true;
  }
  if (!HasHash && !HashOrReport()) return 0;
  TImageEntry* twin = HashIndex.Find(this);
  if (!twin) {
    HashIndex.Insert(this);
    SampleIndex.Add(*this);
    return 0;
  }
  // Equal digests are not proof: MD5 collisions are cheap to make. Only bytes that match, in a
  // different file that stays on disk, justify deleting this one. Otherwise it stays, out of the
  // digest index, which keeps one entry per digest.
  if (twin->Size == Size &&
      CompareFiles({twin->Path, twin->Identity}, {Path, Identity}, Size) == FileMatch::kEqual)
    return 1;
  SampleIndex.Add(*this);
  return 0;
}

TImageEntry* TImageEntry::Create(const std::string& path) {
  // One look at the entry gives its type, size and identity.
  return Create(std::string(path), fs::InspectEntry(path), nullptr);
}

TImageEntry* TImageEntry::Create(std::string&& path, const fs::EntryInfo& info,
                                 const uint64_t* sample) {
  // Only regular files are registered: a link is not a file of its own, and opening a FIFO or a
  // device could block or have effects.
  if (info.kind != fs::EntryKind::kRegular) return nullptr;
  TImageEntry& entry = NewRegisteredEntry();
  entry.Path = std::move(path);
  entry.Size = info.size;
  entry.Identity = info.identity;
  // A sample is only of use, and only counts as read, where a file of this size came before: the
  // first file of a size joins the sample index when the second one arrives.
  if (sample && SizeIndex.Find(TBoxedInteger::Create(entry.Size))) {
    entry.Sample = *sample;
    entry.HasSample = true;
    DedupeReadStats.BytesRead += SampleBytes(entry.Size);
  }
  if (entry.IsDuplicate()) {
    const fs::FileIdentity compared = entry.Identity;
    const std::string duplicate = std::move(entry.Path);
    DropNewestEntry();
    LogMessage("Duplicate detected at " + duplicate + ". Deleting...");
    // Only the very file that was compared goes, not one swapped in under its name since.
    const int error = fs::DeleteIfUnchanged(duplicate, compared);
    if (error == 0) {
      ++RunStats.DuplicatesDeleted;
      RunStats.BytesFreed += compared.size;
    } else {
      LogMessage("Cannot delete " + duplicate + ": " +
                 (error == ESTALE ? "it changed after it was compared" : std::strerror(error)));
    }
    return nullptr;
  }
  // The first file of a size stays its size's entry: it is the one read when the second comes.
  if (!SizeIndex.Find(TBoxedInteger::Create(entry.Size)))
    SizeIndex.Insert(TBoxedInteger::Create(entry.Size), &entry);
  return &entry;
}
