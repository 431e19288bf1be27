// What the duplicate detection has read from disk, for the benchmarks and the tests that pin how
// little a decision reads.
#pragma once

#include <cstdint>

struct TReadStats {
  /// Bytes read for digests, samples and byte comparisons since the last reset.
  uint64_t BytesRead = 0;
};

/// The counters of this process.
extern TReadStats DedupeReadStats;
