#pragma once

#include <cstdint>

/// Bytes the duplicate detection has read from disk since start-up (digests and comparisons).
extern uint64_t DedupeBytesRead;
