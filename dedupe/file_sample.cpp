#include "dedupe/file_sample.h"

#include <cstring>

#include "platform/fs.h"

namespace {

// A fast 64-bit fingerprint of a few kilobytes, eight bytes at a time.
uint64_t Fingerprint(const unsigned char* bytes, size_t n, uint64_t seed) {
  uint64_t hash = seed ^ (n * 0x9E3779B97F4A7C15u);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes + i, n - i);
  hash = (hash ^ tail) * 0x94D049BB133111EBu;
  return hash ^ (hash >> 31);
}

}  // namespace

bool FingerprintSample(fs::File& file, int64_t size, uint64_t* fingerprint) {
  // The whole file when it is small, else its first and its last few kilobytes: files of one
  // size from one source share their headers, and often differ only further on.
  unsigned char bytes[2 * kSampleEdgeBytes];
  const bool whole = size <= 2 * kSampleEdgeBytes;
  const auto head = static_cast<size_t>(whole ? size : kSampleEdgeBytes);
  if (file.ReadAt(bytes, head, 0) != head) return false;
  size_t taken = head;
  if (!whole) {
    if (file.ReadAt(bytes + head, kSampleEdgeBytes, size - kSampleEdgeBytes) != kSampleEdgeBytes)
      return false;
    taken += kSampleEdgeBytes;
  }
  *fingerprint = Fingerprint(bytes, taken, static_cast<uint64_t>(size));
  return true;
}
