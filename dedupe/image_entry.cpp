#include "dedupe/image_entry.h"

#include <algorithm>
#include <stdexcept>

#include "dedupe/file_compare.h"
#include "dedupe/read_stats.h"
#include "platform/digest.h"
#include "platform/fs.h"

namespace {

// Every digest reads through this one buffer into this one stream: nothing is allocated per file.
unsigned char HashBuffer[kHashBufferSize];
digest::Md5Stream* DigestStream = nullptr;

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
  if (DigestStream) return;
  // Kept for the life of the process, as the index that uses it.
  auto* stream = new digest::Md5Stream;
  if (!stream->Usable()) {
    delete stream;
    throw std::runtime_error("MD5 is not available");
  }
  DigestStream = stream;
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
  if (!DigestStream->Begin()) return false;
  for (int64_t left = Size; left > 0; left -= kHashBufferSize) {
    const auto n = static_cast<size_t>(std::min(left, kHashBufferSize));
    if (file.ReadFully(HashBuffer, n) != n) return false;
    DedupeReadStats.BytesRead += n;
    if (!DigestStream->Add(HashBuffer, n)) return false;
  }
  digest::Md5Bytes digest;
  if (!DigestStream->Finish(&digest)) return false;
  for (size_t i = 0; i < MD5Hash.size(); ++i)
    MD5Hash[i] = ReadLittleEndianWord(digest.data() + 4 * i);
  HasHash = 1;
  return true;
}

FileMatch TImageEntry::CompareBytes(const TImageEntry& kept) const {
  return CompareFiles({kept.Path, kept.Identity}, {Path, Identity}, Size);
}
