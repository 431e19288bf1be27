// What the crawl of one thread remembers of its image addresses beyond the moment it meets them:
// which ones a pass has done with for good, so that a watch never asks for them again; which
// ones were new to a pass; and which ones were discarded as copies of a file the folder keeps,
// within this run and, through the archive, across runs.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "archive/discard_archive.h"

/// Addresses remembered at most, in each of the ledger's sets: a page that links more than any
/// thread does costs later passes some skipped lines, never unbounded memory.
constexpr size_t kMaxRememberedAddresses = 1 << 16;

/// The images the threads of one run have downloaded, by address, each with the file that holds
/// it (kept, or the file a copy of it was discarded for): a thread that links an image another
/// thread of the run already fetched need not fetch it again, as long as that file is there as
/// it was.
class TRunImages {
 public:
  /// The image at `address` is held by the file at `path`.
  void Record(const std::string& address, const std::string& path);
  /// What is recorded of `address`, the file by its absolute path; false when nothing is.
  bool Find(const std::string& address, TDiscardedCopy* copy) const;

 private:
  std::unordered_map<std::string, TDiscardedCopy> held_;
};

class TLinkLedger {
 public:
  /// For the images of one thread going into the folder whose key is `folder_key` (its resolved
  /// path, TDestination::Key; empty when it has none); `archive`, which may be null, remembers
  /// discarded copies across runs and must outlive the ledger; so must `run_images`, which may be
  /// null, what the other threads of the run fetched.
  TLinkLedger(TDiscardArchive* archive, const std::string& folder_key,
              TRunImages* run_images = nullptr);

  /// Notes that the page of this pass links `address`; true the first time it is met.
  bool Meet(const std::string& address);
  /// True when an earlier pass settled `address`: a later pass passes over it without a word.
  bool SettledBefore(const std::string& address) const;

  /// The name of the kept file (relative to the folder when inside it) of which `address` was
  /// found a copy, in this run or an earlier one, or which another thread of the run downloaded
  /// from it, when that very file is still there as it was: the same device and inode, size and
  /// sample. Empty otherwise, and a copy whose kept file is gone or changed (or was recorded
  /// without them) is forgotten.
  std::string KnownCopy(const std::string& address);

  /// `address` is done with for good: kept, skipped, or refused by the server (403, 404, 410).
  void Settle(const std::string& address);
  /// The download of `address` was kept at `path`: settled, and told to the run's other threads.
  void Kept(const std::string& address, const std::string& path);
  /// The download of `address` was discarded as a copy of the kept file at `kept_path`: settled,
  /// and remembered for later runs.
  void Discarded(const std::string& address, const std::string& kept_path);

  /// `address` failed in a way that may pass: a later pass tries it again.
  void LeftOpen(const std::string& address);

  /// The pass is over: what it settled, the next one passes over.
  void EndPass();
  /// True when the pass that ended last left an address open: the next pass must read the page
  /// whole, even if it has not changed, to try it again.
  bool PassLeftOpen() const { return pass_left_open_; }

 private:
  TDiscardArchive* archive_;
  TRunImages* run_images_;
  // The folder's resolved absolute path: the archive's key and the base of relative kept names.
  std::string folder_key_;
  std::unordered_set<std::string> met_;
  std::unordered_set<std::string> settled_;      // by earlier passes
  std::unordered_set<std::string> settled_now_;  // by this one
  std::unordered_set<std::string> open_now_;     // left open by this one
  bool pass_left_open_ = false;
  std::unordered_map<std::string, TDiscardedCopy> discarded_;
};
