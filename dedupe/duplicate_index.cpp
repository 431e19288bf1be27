#include "dedupe/duplicate_index.h"

#include <deque>

#include "report/hooks.h"

TOrderedMap<TBoxedInteger, TImageEntry*> SizeIndex;
TSampleIndex SampleIndex;
TDigestIndex HashIndex;

namespace {
// The indexes refer to entries by pointer; a deque keeps them in place as it grows, and packs them
// without a heap block of their own each.
std::deque<TImageEntry> Entries;
}  // namespace

TSampleGroup* TSampleIndex::Find(const TImageEntry& entry) {
  const auto it = groups_.find(Key{entry.Size, entry.Sample});
  return it == groups_.end() ? nullptr : &it->second;
}

TSampleGroup& TSampleIndex::Add(TImageEntry& entry) {
  TSampleGroup& group = groups_[Key{entry.Size, entry.Sample}];
  entry.PreviousSameSample = group.Newest;
  group.Newest = &entry;
  ++group.Count;
  return group;
}

void ResetIndexes() {
  HashIndex = TDigestIndex();
  SampleIndex = TSampleIndex();
  SizeIndex = TOrderedMap<TBoxedInteger, TImageEntry*>();
  Entries.clear();
  Entries.shrink_to_fit();
  AbortRequested = 0;
}

TImageEntry& NewRegisteredEntry() {
  return Entries.emplace_back();
}

void DropNewestEntry() {
  Entries.pop_back();
}

size_t RegisteredEntryCount() {
  return Entries.size();
}
