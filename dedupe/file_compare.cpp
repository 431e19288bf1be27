#include "dedupe/file_compare.h"

#include <algorithm>
#include <cstring>

#include "dedupe/read_stats.h"
#include "platform/fs.h"

FileMatch CompareFiles(const std::string& kept, const std::string& candidate, int64_t size) {
  fs::File a = fs::File::OpenRead(kept);
  fs::File b = fs::File::OpenRead(candidate);
  if (!a.IsRegular() || !b.IsRegular()) return FileMatch::kUnreadable;
  dev_t device_a, device_b;
  ino_t inode_a, inode_b;
  if (!a.Identity(&device_a, &inode_a) || !b.Identity(&device_b, &inode_b))
    return FileMatch::kUnreadable;
  if (device_a == device_b && inode_a == inode_b) return FileMatch::kSameFile;

  constexpr int64_t kChunk = 64 * 1024;
  static char buffer_a[kChunk], buffer_b[kChunk];
  for (int64_t left = size; left > 0; left -= kChunk) {
    const auto n = static_cast<size_t>(std::min(left, kChunk));
    if (a.ReadFully(buffer_a, n) != n || b.ReadFully(buffer_b, n) != n)
      return FileMatch::kUnreadable;
    DedupeReadStats.BytesRead += 2 * n;
    if (std::memcmp(buffer_a, buffer_b, n) != 0) return FileMatch::kDifferent;
  }
  return FileMatch::kEqual;
}
