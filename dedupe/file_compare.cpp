/*
 * Each file is opened and matched against its registered identity before any byte is compared, and
 * the bytes are then read through those same descriptors, so a path replaced after opening cannot
 * swap in other contents. The first check that fails decides the result.
 */
#include "dedupe/file_compare.h"

#include <algorithm>
#include <cstring>

#include "dedupe/read_stats.h"

FileMatch MatchRegistered(const fs::File& file, const fs::FileIdentity& registered) {
  fs::FileIdentity now;
  if (!file.RegularIdentity(&now)) return FileMatch::kUnreadable;
  return now == registered ? FileMatch::kEqual : FileMatch::kChanged;
}

FileMatch OpenRegistered(const TRegisteredFile& registered, fs::File* file) {
  *file = fs::File::OpenForScan(registered.Path);
  return MatchRegistered(*file, registered.Identity);
}

FileMatch CompareFiles(const TRegisteredFile& kept, const TRegisteredFile& candidate,
                       int64_t size) {
  fs::File a, b;
  for (const FileMatch opened : {OpenRegistered(kept, &a), OpenRegistered(candidate, &b)})
    if (opened != FileMatch::kEqual) return opened;
  if (kept.Identity.SameFileAs(candidate.Identity)) return FileMatch::kSameFile;

  if (size > kCompareChunkBytes) {
    a.AdviseSequential();
    b.AdviseSequential();
  }
  // Static storage keeps these 512 KiB off the stack, but every call shares them, so two
  // comparisons must not run at once.
  static char buffer_a[kCompareChunkBytes], buffer_b[kCompareChunkBytes];
  for (int64_t left = size; left > 0; left -= kCompareChunkBytes) {
    // The last chunk may be short: 600 KiB is read as 256, 256 and 88.
    const auto n = static_cast<size_t>(std::min(left, kCompareChunkBytes));
    if (a.ReadFully(buffer_a, n) != n || b.ReadFully(buffer_b, n) != n)
      return FileMatch::kUnreadable;
    DedupeReadStats.BytesRead += 2 * n;
    if (std::memcmp(buffer_a, buffer_b, n) != 0) return FileMatch::kDifferent;
  }
  return FileMatch::kEqual;
}
