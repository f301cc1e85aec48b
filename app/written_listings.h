// The listings a batch run has written, so that no program's listing replaces another's.
#ifndef TOKTXT_APP_WRITTEN_LISTINGS_H_
#define TOKTXT_APP_WRITTEN_LISTINGS_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/output_file.h"

namespace toktxt {

// The places (folder and name, as the run wrote them) of the listings written. The file that
// stands under such a name later may be another process's: it is the place that counts.
//
// Kept small, since a batch run may write a million listings: each folder once, numbered, and
// for each listing its folder's number and its name in one string, found through a hash table
// of their offsets (25 to 50 bytes a listing for names of 12 bytes, as the table grows).
class WrittenListings {
 public:
  bool Holds(const ListingPlace& place) const;
  void Add(const ListingPlace& place);
  // A listing without a place (standard output, a device) is never held, and not added.
  bool Holds(const std::optional<ListingPlace>& place) const { return place && Holds(*place); }
  void Add(const std::optional<ListingPlace>& place) {
    if (place) {
      Add(*place);
    }
  }

 private:
  // The folder's number and the name, as stored; none when the folder has no number yet.
  bool KeyOf(const ListingPlace& place, std::string& key) const;
  // The slot of `key`: the one that holds it, or the empty one where it would go.
  std::size_t SlotOf(std::string_view key) const;
  std::string_view KeyAt(std::uint32_t slot_value) const;
  void Grow();

  std::map<std::pair<dev_t, ino_t>, std::uint32_t> folders_;
  // Each key: the folder's number (4 bytes), the name, a 0 byte (which no file name holds).
  std::string keys_;
  // The offset of a key in keys_ plus 1, or 0 for an empty slot; a power of two in size, never
  // more than half full.
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_WRITTEN_LISTINGS_H_
