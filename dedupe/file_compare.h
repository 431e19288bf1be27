// Byte-for-byte comparison of two files, the proof a duplicate needs before it is deleted.
#pragma once

#include <cstdint>
#include <string>

enum class FileMatch {
  kEqual,       // two distinct files whose first `size` bytes are identical
  kDifferent,   // the bytes differ
  kSameFile,    // both paths reach one file (a hard link, a bind mount): deleting frees nothing
  kUnreadable,  // either file cannot be read in full
};

/// Compares the first `size` bytes of two files.
FileMatch CompareFiles(const std::string& kept, const std::string& candidate, int64_t size);
