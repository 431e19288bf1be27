// An open-addressing hash map for the duplicate index's small keys: one array of slots, no heap
// block per entry, and a lookup that touches one or two cache lines however many keys there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Mixes the bits of a 64-bit key so that its low bits, which pick the slot, depend on all of it.
inline size_t MixBits(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDu;
  key ^= key >> 33;
  return static_cast<size_t>(key);
}

/// Keys are placed by `Hash` and told apart by ==. A slot holding Value{} is empty, so Value{}
/// (a null pointer, false) is never stored.
template <class Key, class Value, class Hash>
class TFlatMap {
 public:
  /// The value stored for an equal key, or Value{}.
  Value Find(const Key& key) const {
    if (slots_.empty()) return Value{};
    for (size_t i = Hash{}(key)&Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (slot.value == Value{}) return Value{};
      if (slot.key == key) return slot.value;
    }
  }

  /// Stores the value for the key, replacing the value of an equal key; true when the key is new.
  bool Insert(const Key& key, Value value) {
    // At most three slots in four are used, so a probe ends soon.
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    Slot& slot = SlotFor(key);
    const bool added = slot.value == Value{};
    if (added) {
      slot.key = key;
      ++count_;
    }
    slot.value = value;
    return added;
  }

  size_t Count() const { return count_; }

 private:
  struct Slot {
    Key key{};
    Value value{};
  };

  size_t Mask() const { return slots_.size() - 1; }

  Slot& SlotFor(const Key& key) {
    for (size_t i = Hash{}(key)&Mask();; i = (i + 1) & Mask()) {
      Slot& slot = slots_[i];
      if (slot.value == Value{} || slot.key == key) return slot;
    }
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    for (const Slot& slot : old)
      if (!(slot.value == Value{})) SlotFor(slot.key) = slot;
  }

  std::vector<Slot> slots_;  // a power of two of them
  size_t count_ = 0;
};
