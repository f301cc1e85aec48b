// The tables of a listing with a character map, the prepared map that holds them, and the writer
// of carried bytes.
#include "decode/carried_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace toktxt::decode {
namespace {

// The number of printable ASCII characters, 0x20 to 0x7E, that the 16 bytes at `bytes` start
// with: 0 to 16.
inline std::size_t PrintablePrefix16(const std::uint8_t* bytes, bool vectors) {
  return static_cast<std::size_t>(std::countr_zero(~PrintableMask16(bytes, vectors) | 0x10000u));
}

}  // namespace

void MakeMappedRunTable(const CharacterMap& map, const RuleSet& unmapped, MappedRunTable& table) {
  table.rules = unmapped;
  // The plain characters carried, for the map to write: one at a time by WriteCarried; in the run
  // by their text from the map below where it fits, else the run ends at them (behind a colon
  // too).
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (IsPlainCharacter(byte)) {
      table.rules.rules[byte] = ActionRule(Action::kCarried);
      table.rules.run_rules[byte] = WithSizeMark(ActionRule(Action::kCarried));
      table.rules.run_rules[kColonBlock + byte] = WithSizeMark(ActionRule(Action::kColon));
    }
  }
  RunTable& rules = table.rules.run_rules;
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

void MadeRunTableDeleter::operator()(MappedRunTable* table) const {
  delete table;
}

const RuleSet& MappedRules(DecodingState& state, const RuleSet& unmapped) {
  if (state.mapped_run_table == nullptr) {
    state.made_run_table.reset(new MappedRunTable);
    MakeMappedRunTable(*state.character_map, unmapped, *state.made_run_table);
    state.mapped_run_table = state.made_run_table.get();
  }
  return state.mapped_run_table->rules;
}

PreparedTables::~PreparedTables() {
  for (const std::atomic<const MappedRunTable*>& form : forms_) {
    delete form.load(std::memory_order_acquire);
  }
}

const MappedRunTable& PreparedTables::TablesFor(ListingForm form) const {
  std::atomic<const MappedRunTable*>& slot = forms_[form];
  const MappedRunTable* tables = slot.load(std::memory_order_acquire);
  if (tables != nullptr) {
    return *tables;
  }
  auto made = std::make_unique<MappedRunTable>();
  MakeMappedRunTable(map, RulesFor(form), *made);
  if (slot.compare_exchange_strong(tables, made.get(), std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    return *made.release();
  }
  return *tables;  // made by another conversion in the meantime: `made` is dropped
}

// Made once for each form of the scans, so that neither tests which it is.
template <bool kVectors>
char* WriteMappedUpTo(const MappedRunTable& table, const std::uint8_t* bytes, std::size_t count,
                      char* out, std::size_t& taken) {
  // Each byte's text is one copy of fixed size of its rule; with a map that writes printable
  // ASCII as itself, a run of such bytes is one copy of 16 for up to 16 of them. No byte writes
  // more than 14 bytes, so no copy reaches past 16 bytes a byte taken.
  std::size_t i = 0;
  while (i < count) {
    if (table.printable_as_is && count - i >= 16) {
      const std::size_t printable = PrintablePrefix16(bytes + i, kVectors);
      std::memcpy(out, bytes + i, 16);
      out += printable;
      i += printable;
      if (printable == 16) {
        continue;
      }
    }
    const ByteRule& rule = table.carried[bytes[i]];
    if (rule.action != Action::kText) {
      break;
    }
    std::memcpy(out, &rule, sizeof rule);
    out += rule.size;
    ++i;
  }
  taken = i;
  return out;
}

template char* WriteMappedUpTo<true>(const MappedRunTable&, const std::uint8_t*, std::size_t, char*,
                                     std::size_t&);
template char* WriteMappedUpTo<false>(const MappedRunTable&, const std::uint8_t*, std::size_t,
                                      char*, std::size_t&);

void WriteMappedBytes(DecodingState& state, std::span<const std::uint8_t> bytes) {
  // Room is asked for in batches.
  constexpr std::size_t kBatch = 64;
  static_assert(kBatch * sizeof(ByteRule) <= ListingText::kLargestRoom);
  const MappedRunTable& table = *state.mapped_run_table;
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kBatch);
    char* const start = state.listing.Room(kBatch * sizeof(ByteRule));
    std::size_t taken = 0;
    char* const end = state.vector_scans
                          ? WriteMappedUpTo<true>(table, bytes.data(), count, start, taken)
                          : WriteMappedUpTo<false>(table, bytes.data(), count, start, taken);
    state.listing.Advance(static_cast<std::size_t>(end - start));
    if (taken < count) {  // a text longer than a rule, from the map itself
      state.listing.Append((*state.character_map)[bytes[taken]]);
      ++taken;
    }
    bytes = bytes.subspan(taken);
  }
}

const PreparedTables& TablesOf(const PreparedMap& prepared) {
  return *prepared.tables_;
}

}  // namespace toktxt::decode

namespace toktxt {

PreparedMap::PreparedMap(const CharacterMap& map)
    : tables_(std::make_unique<decode::PreparedTables>(map)) {}
PreparedMap::PreparedMap(PreparedMap&&) noexcept = default;
PreparedMap& PreparedMap::operator=(PreparedMap&&) noexcept = default;
PreparedMap::~PreparedMap() = default;

const CharacterMap& PreparedMap::map() const {
  return tables_->map;
}

}  // namespace toktxt
