// The sample by which files of one size are told apart before any of them is read whole.
#pragma once

#include <cstdint>

namespace fs {
class File;
}

/// A file's sample is its first and its last this many bytes; a file of up to twice this size is
/// its own sample.
constexpr int64_t kSampleEdgeBytes = 4096;

/// Bytes the sample of a file of `size` bytes covers.
inline int64_t SampleBytes(int64_t size) {
  return size <= 2 * kSampleEdgeBytes ? size : 2 * kSampleEdgeBytes;
}

/// Fingerprints the sample of an open file of `size` bytes; false when it cannot all be read.
/// Equal samples give equal fingerprints and unequal ones almost never do: the fingerprint only
/// sorts files into groups, it never judges two files equal.
bool FingerprintSample(fs::File& file, int64_t size, uint64_t* fingerprint);
