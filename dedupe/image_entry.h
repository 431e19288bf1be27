// One file on disk as the duplicate index sees it: path, size, identity and, once read, a
// fingerprint of its sample and its MD5 digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "platform/fs.h"

/// The 16 bytes of an MD5 digest as four little-endian signed 32-bit words.
using TMd5Words = std::array<int32_t, 4>;

/// Bytes of the one buffer every digest computation reads through: large reads go as fast as
/// the page cache gives them.
constexpr int64_t kHashBufferSize = 256 * 1024;

/// Where a registered file came from, which decides where it goes if it turns out a duplicate:
/// an image this run has just downloaded was never the user's and is discarded; a file found in
/// the folder goes to the desktop's trash, or stays where no trash can take it, unless the run
/// deletes for good.
enum class TFileOrigin { kDownloaded, kFound };

/// The record, with what it reads of its file: the digest, the sample and the byte comparison.
/// The members that register an entry and judge it (Create, KeptCopy, GenerateHashAndInsert)
/// are the duplicate index's rule, and are defined with the indexes in duplicate_index.cpp.
class TImageEntry {
 public:
  std::string Path;
  /// Bytes on disk when the entry was made; the digest covers exactly these.
  int64_t Size = 0;
  int32_t HasHash = 0;
  TMd5Words MD5Hash{};
  /// Set once reading the file failed; such an entry is never read again nor judged a duplicate.
  bool ReadFailed = false;
  /// Set once Sample holds the fingerprint of the file's sample.
  bool HasSample = false;
  /// Set for an image this run downloaded: never replaced by an equal file found in the folder.
  bool Downloaded = false;
  /// On the newest member of a sample group: set once every member has been digested, so that
  /// newcomers are told apart by digest from then on. Kept by the sample index.
  bool SampleGroupDigested = false;
  /// A fast fingerprint of the sample: equal samples give equal fingerprints, and unequal ones
  /// almost never do (a byte comparison settles every case that matters).
  uint64_t Sample = 0;
  /// The file as it was registered; it is read, compared or deleted only while it still is.
  fs::FileIdentity Identity;
  /// The entry registered before this one with the same size and sample, if any. Kept by the
  /// sample index.
  TImageEntry* PreviousSameSample = nullptr;

  /// Negative, 0 or positive as this digest sorts before, equals or sorts after the other's.
  int32_t Compare(const TImageEntry& other) const;

  /// Digests the first Size bytes of the file; false when they cannot all be read.
  bool GenerateHash();

  /// Fingerprints the file's sample unless that was done; false when it cannot be read.
  bool TakeSample();

  /// Compares the first Size bytes of this file with those of a kept file, both checked to be
  /// the very files registered, unchanged since.
  FileMatch CompareBytes(const TImageEntry& kept) const;

  // Defined in duplicate_index.cpp.

  /// Registers the file at `path`, by default an image this run has just downloaded; null when
  /// nothing is there or when it was a duplicate, removed (or kept, with a line, where it could
  /// not be removed safely or no trash could take it). When it was removed as a copy, `kept_path`
  /// (if given) receives the path of the kept file it duplicated. An empty file is registered
  /// unread and never judged a duplicate. A file found in the folder that equals a registered
  /// file found there too, and that RunOptions.Keep prefers (KeepsLaterFound), takes that file's
  /// entry, which is returned, and the file registered before is the duplicate removed.
  static TImageEntry* Create(const std::string& path, TFileOrigin origin = TFileOrigin::kDownloaded,
                             std::string* kept_path = nullptr);
  /// The same, for a file already looked at, and perhaps sampled (`sample` null if not): by
  /// default one the folder scan found.
  static TImageEntry* Create(std::string&& path, const fs::EntryInfo& info, const uint64_t* sample,
                             TFileOrigin origin = TFileOrigin::kFound,
                             std::string* kept_path = nullptr);

  /// The duplicate test: the registered entry whose file stays on disk and holds byte-for-byte this
  /// entry's content, or null. Reads only what can decide: the samples of files of this size, then
  /// a direct comparison with the one kept file of this size and sample, or digests where several
  /// share them.
  TImageEntry* KeptCopy();

  /// Digests this entry and adds it to the digest index unless its digest is there already.
  void GenerateHashAndInsert();
};

/// Creates the one reused MD5 context unless it exists; the indexes need nothing, they start
/// empty. Throws std::runtime_error when the system's libcrypto offers no MD5.
void InitDuplicateDetection();
