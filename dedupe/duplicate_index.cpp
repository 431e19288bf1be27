#include "dedupe/duplicate_index.h"

#include <deque>

#include "report/hooks.h"

TOrderedMap<TBoxedInteger, TImageEntry*> SizeIndex;
TDigestIndex HashIndex;

namespace {
// The indexes refer to entries by pointer; a deque keeps them in place as it grows, and packs them
// without a heap block of their own each.
std::deque<TImageEntry> Entries;
}  // namespace

void ResetIndexes() {
  HashIndex = TDigestIndex();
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
