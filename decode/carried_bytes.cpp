// The tables of a listing with a character map, the prepared map that holds them, and the writer
// of carried bytes.
#include "decode/carried_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace toktxt {

void MakeMappedRunTable(const CharacterMap& map, const RunTable& unmapped, MappedRunTable& table) {
  table.rules = unmapped;
  RunTable& rules = table.rules;
  std::array<ByteRule, 256>& carried = table.carried;
  table.printable_as_is = true;
  for (unsigned byte = 0x20; byte <= 0x7E; ++byte) {
    table.printable_as_is = table.printable_as_is && map[byte].size() == 1 &&
                            static_cast<unsigned char>(map[byte][0]) == byte;
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool fits = map[byte].size() <= sizeof ByteRule::text;
    carried[byte] = fits ? TextRule(map[byte]) : ActionRule(Action::kCarried);
    if (rules[byte].action == Action::kCarried && fits && TakesSizeMark(carried[byte])) {
      rules[byte] = WithSizeMark(carried[byte]);
      const ByteRule behind_colon = AfterColon(rules[byte]);
      rules[kColonBlock + byte] =
          WithSizeMark(TakesSizeMark(behind_colon) ? behind_colon : ActionRule(Action::kColon));
    }
  }
}

PreparedMap::PreparedMap(const CharacterMap& map) : tables_(std::make_unique<Tables>()) {
  tables_->map = map;
  for (const bool gwbasic : {false, true}) {
    MakeMappedRunTable(map, RulesFor(true, gwbasic).run_rules, tables_->forms[gwbasic]);
  }
}
PreparedMap::PreparedMap(PreparedMap&&) noexcept = default;
PreparedMap& PreparedMap::operator=(PreparedMap&&) noexcept = default;
PreparedMap::~PreparedMap() = default;

const CharacterMap& PreparedMap::map() const {
  return tables_->map;
}

void MadeRunTableDeleter::operator()(MappedRunTable* table) const {
  delete table;
}

const RunTable& MappedRunRules(DecodingState& state, const RunTable& unmapped) {
  if (state.mapped_run_table == nullptr) {
    state.made_run_table.reset(new MappedRunTable);
    MakeMappedRunTable(*state.character_map, unmapped, *state.made_run_table);
    state.mapped_run_table = state.made_run_table.get();
  }
  return state.mapped_run_table->rules;
}

void WriteMappedBytes(DecodingState& state, std::span<const std::uint8_t> bytes) {
  // Each byte's text is one copy of fixed size of its rule; room is asked for in batches.
  constexpr std::size_t kBatch = 64;
  static_assert(kBatch * sizeof(ByteRule) <= ListingText::kLargestRoom);
  const std::array<ByteRule, 256>& carried = state.mapped_run_table->carried;
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kBatch);
    char* start = state.listing.Room(kBatch * sizeof(ByteRule));
    char* out = start;
    for (const std::uint8_t byte : bytes.first(count)) {
      const ByteRule& rule = carried[byte];
      if (rule.action != Action::kText) {  // a text longer than a rule, from the map itself
        state.listing.Advance(static_cast<std::size_t>(out - start));
        state.listing.Append((*state.character_map)[byte]);
        start = out = state.listing.Room(kBatch * sizeof(ByteRule));
        continue;
      }
      std::memcpy(out, &rule, sizeof rule);
      out += rule.size;
    }
    state.listing.Advance(static_cast<std::size_t>(out - start));
    bytes = bytes.subspan(count);
  }
}

}  // namespace toktxt
