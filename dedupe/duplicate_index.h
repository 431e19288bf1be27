// The duplicate index: the in-memory indexes of the files kept so far, and the rule by which a
// newly registered file is judged against them, size first, then a sample of the file, then,
// only where several kept files share both, MD5 digests. The rule is TImageEntry's Create,
// KeptCopy and GenerateHashAndInsert, defined in duplicate_index.cpp, with the removal of a
// duplicate: under locks that another copy of the program respects, to the desktop's trash for a
// file found in the folder (for good only in a run asked to delete for good; where no trash can
// take it, it stays), for good for an image the run has just downloaded. Empty files are never
// duplicates.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dedupe/flat_map.h"
#include "dedupe/image_entry.h"
#include "report/run_options.h"

/// A file size usable as a map key.
struct TBoxedInteger {
  int64_t Value = 0;

  static TBoxedInteger Create(int64_t value) { return TBoxedInteger{value}; }
  int32_t Compare(const TBoxedInteger& other) const {
    return Value < other.Value ? -1 : Value > other.Value ? 1 : 0;
  }
  bool operator==(const TBoxedInteger& other) const { return Compare(other) == 0; }
};

/// Places sizes in a flat map.
struct TSizeHash {
  size_t operator()(const TBoxedInteger& size) const {
    return MixBits(static_cast<uint64_t>(size.Value));
  }
};

/// Entries ordered by digest; each key maps to itself, so a set of them serves as the map.
class TDigestIndex {
 public:
  /// The registered entry whose digest equals this one's, or null.
  TImageEntry* Find(const TImageEntry* entry) const {
    const auto it = set_.find(entry);
    return it == set_.end() ? nullptr : const_cast<TImageEntry*>(*it);
  }
  void Insert(TImageEntry* entry) { set_.insert(entry); }
  size_t Count() const { return set_.size(); }

 private:
  struct ByDigest {
    bool operator()(const TImageEntry* a, const TImageEntry* b) const { return a->Compare(*b) < 0; }
  };
  std::set<const TImageEntry*, ByDigest> set_;
};

/// The kept files that share a size and a sample, as groups: each group is reached through its
/// newest member, and the others follow through PreviousSameSample.
class TSampleIndex {
 public:
  /// The newest member of the group of the entry's size and sample, or null.
  TImageEntry* Find(const TImageEntry& entry) const;
  /// Adds the entry to its group as the newest member, making the group when it is the first.
  void Add(TImageEntry& entry);
  size_t Count() const { return count_; }

 private:
  // One slot a group: the fingerprint, and the newest member, which holds the size. The
  // fingerprint already mixes in the size, so groups of two sizes rarely meet in one probe.
  struct Slot {
    uint64_t sample = 0;
    TImageEntry* newest = nullptr;
  };
  size_t SlotOf(const TImageEntry& entry) const;
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them
  size_t count_ = 0;
};

/// For each size, the entry registered first with that size: it stays unread until a second
/// file of its size arrives.
extern TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash> SizeIndex;
/// The kept files that share a size and a sample.
extern TSampleIndex SampleIndex;
/// Every registered entry whose digest is known; never two with equal digests.
extern TDigestIndex HashIndex;

/// Empties the indexes, drops every entry, forgets every scope (the empty one is selected) and
/// clears AbortRequested.
void ResetIndexes();

/// Chooses which files a file registered from now on is compared with: only those registered
/// under the same scope. Every run begins in the empty scope, where a file meets every other one
/// of the destination. A run that puts each thread's images into a folder of their own and does
/// not look into subfolders gives each such folder a scope of its own (its path), so that two
/// threads may each keep the same image; a scope selected again finds its files where it left
/// them. The entries stay where they are: only the indexes that find them change.
void SelectDuplicateScope(const std::string& scope);

/// A new blank entry owned by the index until the next reset.
TImageEntry& NewRegisteredEntry();
/// Drops the entry made last, which no index may hold.
void DropNewestEntry();
/// Entries alive since the last reset.
size_t RegisteredEntryCount();

/// The rule for which of two equal files found in the folder stays: true when `later`, met after
/// `registered`, is the one to keep. kOldest keeps the earlier modification time, kNewest the
/// later; equal times keep the shorter name (the last part of the path); anything still equal,
/// and kFirstFound always, keeps the one met first. Only names and times count here: whether
/// the two are equal is for the byte comparison alone.
bool KeepsLaterFound(const TImageEntry& registered, const TImageEntry& later, TKeepRule rule);

/// What a dry run (RunOptions.DryRun) found: the duplicates it would have removed, and their bytes.
struct TDryRunTally {
  int64_t Files = 0;
  int64_t Bytes = 0;
};
/// Counted since the last reset of the indexes.
extern TDryRunTally DryRunTally;
