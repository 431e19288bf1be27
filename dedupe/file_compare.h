// Byte-for-byte comparison of two files, the proof a duplicate needs before it is deleted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fs.h"

enum class FileMatch {
  kEqual,       // two distinct files whose first `size` bytes are identical
  kDifferent,   // the bytes differ
  kSameFile,    // both paths reach one file (a hard link, a bind mount): deleting frees nothing
  kChanged,     // either file is no longer the one registered: it grew, shrank or was replaced
  kUnreadable,  // either file cannot be read in full
};

/// Bytes of each of the two buffers a comparison reads through.
constexpr int64_t kCompareChunkBytes = 256 * 1024;

/// A file as the index registered it: its path and what it was then.
struct TRegisteredFile {
  const std::string& Path;
  const fs::FileIdentity& Identity;
};

/// kEqual when an open file is still the very file registered, unchanged since; kChanged or
/// kUnreadable (and no use for its bytes) otherwise.
FileMatch MatchRegistered(const fs::File& file, const fs::FileIdentity& registered);

/// Opens a registered file for reading: kEqual when it is still the very file registered,
/// unchanged since; kChanged or kUnreadable (and no use for its bytes) otherwise.
FileMatch OpenRegistered(const TRegisteredFile& registered, fs::File* file);

/// Compares the first `size` bytes of two files through descriptors that are checked to be the
/// very files registered, unchanged since.
FileMatch CompareFiles(const TRegisteredFile& kept, const TRegisteredFile& candidate, int64_t size);
