// One file on disk as the duplicate index sees it: path, size and, once read, its MD5 digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/fs.h"

/// The 16 bytes of an MD5 digest as four little-endian signed 32-bit words.
using TMd5Words = std::array<int32_t, 4>;

/// Bytes of the one buffer every digest computation reads through.
constexpr int64_t kHashBufferSize = 10240;

class TImageEntry {
 public:
  std::string Path;
  /// Bytes on disk when the entry was made; the digest covers exactly these.
  int64_t Size = 0;
  int32_t HasHash = 0;
  TMd5Words MD5Hash{};
  /// Set once reading the file failed; such an entry is never read again nor judged a duplicate.
  bool ReadFailed = false;
  /// The file as it was registered; it is read, compared or deleted only while it still is.
  fs::FileIdentity Identity;

  /// Negative, 0 or positive as this digest sorts before, equals or sorts after the other's.
  int32_t Compare(const TImageEntry& other) const;

  /// Registers the file at `path`; null when nothing is there or when it was a deleted duplicate.
  static TImageEntry* Create(const std::string& path);

  /// 1 when a registered file that stays on disk holds byte-for-byte this entry's content.
  int32_t IsDuplicate();

  /// Digests this (first of its size) entry and adds it to the digest index.
  void GenerateHashAndInsert();

  /// Digests the first Size bytes of the file; false when they cannot all be read.
  bool GenerateHash();

 private:
  /// Digests the file, logging one line and marking the entry when it cannot be read.
  bool HashOrReport();
};

/// Creates the shared read buffer's companion, the one reused MD5 context. Safe to call twice.
void InitDuplicateDetection();
