/*
 * Keeps a set of places as byte keys packed into one string, found through a linearly probed table
 * of offsets. Add numbers the folder, builds the key and makes room before it probes; Holds probes
 * for the same key and changes nothing. A probe ends only at a match or an empty slot, so the
 * table must never fill.
 */
#include "app/written_listings.h"

#include <cstring>
#include <functional>

namespace toktxt {

bool WrittenListings::KeyOf(const ListingPlace& place, std::string& key) const {
  const auto folder = folders_.find(place.folder);
  if (folder == folders_.end()) {
    return false;
  }
  key.assign(reinterpret_cast<const char*>(&folder->second), sizeof folder->second);
  key += place.name;
  return true;
}

std::string_view WrittenListings::KeyAt(std::uint32_t slot_value) const {
  const char* const start = keys_.data() + (slot_value - 1);
  // The folder's number may hold a 0 byte; the name, which ends the key, holds none.
  return {start, sizeof(std::uint32_t) + std::strlen(start + sizeof(std::uint32_t))};
}

std::size_t WrittenListings::SlotOf(std::string_view key) const {
  const std::size_t mask = slots_.size() - 1;
  // The mask wraps the probe: of 16 slots, 15 is followed by 16 & 15 = 0.
  for (std::size_t slot = std::hash<std::string_view>()(key) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0 || KeyAt(slots_[slot]) == key) {
      return slot;
    }
  }
}

bool WrittenListings::Holds(const ListingPlace& place) const {
  std::string key;
  // The count is tested first because SlotOf cannot probe the table while it has no slots.
  return count_ != 0 && KeyOf(place, key) && slots_[SlotOf(key)] != 0;
}

void WrittenListings::Grow() {
  std::vector<std::uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
  // After the swap SlotOf probes the new, zeroed table; the keys themselves stay where they are.
  old.swap(slots_);
  for (const std::uint32_t value : old) {
    if (value != 0) {
      slots_[SlotOf(KeyAt(value))] = value;
    }
  }
}

void WrittenListings::Add(const ListingPlace& place) {
  // Must precede KeyOf, which fails for an unnumbered folder. A known folder keeps its number.
  folders_.try_emplace(place.folder, static_cast<std::uint32_t>(folders_.size()));
  std::string key;
  KeyOf(place, key);
  // With 8 keys in 16 slots, (8 + 1) * 2 = 18 doubles the table. Growing moves keys to other
  // slots, so it comes before SlotOf.
  if ((count_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  const std::size_t slot = SlotOf(key);
  if (slots_[slot] != 0) {
    return;  // written before
  }
  slots_[slot] = static_cast<std::uint32_t>(keys_.size() + 1);
  keys_ += key;
  keys_ += '\0';
  ++count_;
}

}  // namespace toktxt
