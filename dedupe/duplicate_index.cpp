#include "dedupe/duplicate_index.h"

#include <memory>

#include "report/hooks.h"

TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash> SizeIndex;
TSampleIndex SampleIndex;
TDigestIndex HashIndex;

namespace {

// The indexes refer to entries by pointer, so entries never move: they live in blocks of a fixed
// count, allocated as needed, with nothing else per entry.
constexpr size_t kEntriesPerBlock = 4096;
std::vector<std::unique_ptr<TImageEntry[]>> EntryBlocks;
size_t EntryCount = 0;

}  // namespace

size_t TSampleIndex::SlotOf(const TImageEntry& entry) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(entry.Sample) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.newest || (slot.sample == entry.Sample && slot.newest->Size == entry.Size)) return i;
  }
}

TImageEntry* TSampleIndex::Find(const TImageEntry& entry) const {
  return slots_.empty() ? nullptr : slots_[SlotOf(entry)].newest;
}

void TSampleIndex::Add(TImageEntry& entry) {
  // At most three slots in four are used, so a probe ends soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  Slot& slot = slots_[SlotOf(entry)];
  if (!slot.newest) {
    slot.sample = entry.Sample;
    ++count_;
  }
  entry.PreviousSameSample = slot.newest;
  entry.SampleGroupDigested = slot.newest && slot.newest->SampleGroupDigested;
  slot.newest = &entry;
}

void TSampleIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
  for (const Slot& slot : old)
    if (slot.newest) slots_[SlotOf(*slot.newest)] = slot;
}

void ResetIndexes() {
  HashIndex = TDigestIndex();
  SampleIndex = TSampleIndex();
  SizeIndex = TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash>();
  EntryBlocks.clear();
  EntryBlocks.shrink_to_fit();
  EntryCount = 0;
  AbortRequested = 0;
}

TImageEntry& NewRegisteredEntry() {
  const size_t block = EntryCount / kEntriesPerBlock;
  if (block == EntryBlocks.size())
    EntryBlocks.push_back(std::make_unique<TImageEntry[]>(kEntriesPerBlock));
  return EntryBlocks[block][EntryCount++ % kEntriesPerBlock];
}

void DropNewestEntry() {
  // The slot is made blank again, so that the next entry starts as a new one.
  --EntryCount;
  EntryBlocks[EntryCount / kEntriesPerBlock][EntryCount % kEntriesPerBlock] = TImageEntry();
}

size_t RegisteredEntryCount() {
  return EntryCount;
}
