// The in-memory indexes that decide whether a file's content is already present: size first,
// then a sample of the file, then, only where several kept files share both, MD5 digests.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "dedupe/image_entry.h"

/// A file size usable as an ordered-map key.
struct TBoxedInteger {
  int64_t Value = 0;

  static TBoxedInteger Create(int64_t value) { return TBoxedInteger{value}; }
  int32_t Compare(const TBoxedInteger& other) const {
    return Value < other.Value ? -1 : Value > other.Value ? 1 : 0;
  }
};

/// An ordered map placed by the key's own Compare; inserting an equal key replaces the value.
template <class Key, class Value>
class TOrderedMap {
 public:
  /// The stored value for an equal key, or a default (null) value.
  Value Find(const Key& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? Value{} : it->second;
  }
  /// Adds the pair, or replaces the value of an equal key and keeps the stored key.
  void Insert(const Key& key, Value value) { map_.insert_or_assign(key, value); }

 private:
  struct ByCompare {
    bool operator()(const Key& a, const Key& b) const { return a.Compare(b) < 0; }
  };
  std::map<Key, Value, ByCompare> map_;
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

/// The kept files that share one size and one sample.
struct TSampleGroup {
  /// The one registered last; the others follow through PreviousSameSample.
  TImageEntry* Newest = nullptr;
  uint32_t Count = 0;
  /// Set once every member has been digested: from then on newcomers are told by digest.
  bool Digested = false;
};

/// Sample groups by size and sample fingerprint.
class TSampleIndex {
 public:
  /// The group of the entry's size and sample, or null.
  TSampleGroup* Find(const TImageEntry& entry);
  /// Adds the entry to its group, making the group when it is the first.
  TSampleGroup& Add(TImageEntry& entry);
  size_t Count() const { return groups_.size(); }

 private:
  struct Key {
    int64_t size;
    uint64_t sample;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return static_cast<size_t>(key.sample ^
                                 (static_cast<uint64_t>(key.size) * 0x9E3779B97F4A7C15u));
    }
  };
  std::unordered_map<Key, TSampleGroup, KeyHash> groups_;
};

/// For each size, the entry registered first with that size: it stays unread until a second
/// file of its size arrives.
extern TOrderedMap<TBoxedInteger, TImageEntry*> SizeIndex;
/// The kept files that share a size and a sample.
extern TSampleIndex SampleIndex;
/// Every registered entry whose digest is known; never two with equal digests.
extern TDigestIndex HashIndex;

/// Empties the indexes, drops every entry and clears AbortRequested.
void ResetIndexes();

/// A new blank entry owned by the index until the next reset.
TImageEntry& NewRegisteredEntry();
/// Drops the entry made last, which no index may hold.
void DropNewestEntry();
/// Entries alive since the last reset.
size_t RegisteredEntryCount();
