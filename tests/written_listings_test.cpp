#include "app/written_listings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toktxt {
namespace {

// Places that differ in one part only: the folder's device, its inode, the name (a longer one
// that starts with another, a folder number that holds a 0 byte). Enough of them to make the
// table grow several times.
TEST(WrittenListings, HoldsWhatWasAddedAndNothingElse) {
  std::vector<ListingPlace> added;
  std::vector<ListingPlace> others;
  for (unsigned i = 0; i < 3000; ++i) {
    std::string name = std::to_string(i);
    name += ".ASC";
    const std::uint64_t device = i % 3;
    const std::uint64_t folder = 256 + i % 300;  // folder number 0, 256, 512...: bytes 0 among them
    added.push_back({{device, folder}, name});
    others.push_back({{device + 3, folder}, name});
    others.push_back({{device, folder + 1000}, name});
    others.push_back({{device, folder}, name + "X"});
    others.push_back({{device, folder}, name.substr(0, name.size() - 1)});
  }
  WrittenListings written;
  for (const ListingPlace& place : others) {
    EXPECT_FALSE(written.Holds(place));
  }
  for (const ListingPlace& place : added) {
    written.Add(place);
    written.Add(place);  // once more: no second entry, still held
    EXPECT_TRUE(written.Holds(place)) << place.name;
  }
  for (const ListingPlace& place : added) {
    EXPECT_TRUE(written.Holds(place)) << place.name;
  }
  for (const ListingPlace& place : others) {
    EXPECT_FALSE(written.Holds(place))
        << place.folder.volume << " " << place.folder.index << " " << place.name;
  }
  EXPECT_FALSE(written.Holds({0, 256, ""}));
}

}  // namespace
}  // namespace toktxt
