/*
 * Tallies what became of each input and words the totals as one line. Add raises one outcome count
 * per record, in any order of records; Line only reads the counts, and its SummaryWords choose the
 * nouns and which totals appear.
 */
#include "front/file_report.h"

namespace toktxt {
namespace {

// "1 program", "2 programs".
std::string Count(std::size_t count, std::string_view noun) {
  // Zero takes the plural too, "0 programs"; the noun must form its plural with a plain s.
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

void RunSummary::Add(const FileRecord& record) {
  switch (record.result) {
    case InputResult::kConverted:
      ++converted;
      // These details overlap, so they need not add up to `converted`: a program both repaired and
      // damaged raises both. Unknown tokens count programs, so five in one program add 1.
      repaired += record.repaired ? 1 : 0;
      deciphered += record.deciphered ? 1 : 0;
      damaged += record.damaged ? 1 : 0;
      with_unknown_tokens += record.unknown_tokens > 0 ? 1 : 0;
      break;
    case InputResult::kPassedOver:
      ++passed_over;
      break;
    case InputResult::kNotConverted:
      ++not_converted;
      break;
    case InputResult::kCopied:
      ++copied;
      break;
  }
}

std::string RunSummary::Line(const SummaryWords& words) const {
  const bool texts = words.texts;
  std::string line = Count(converted, texts ? "text" : "program") + " converted";
  std::string parts;
  // Leaves out zero counts and puts the comma before every part but the first: 2 repaired and 1
  // damaged give "2 repaired, 1 damaged".
  const auto part = [&](std::size_t count, std::string_view what) {
    if (count > 0) {
      parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(what);
    }
  };
  part(repaired, "repaired");
  part(deciphered, "deciphered");
  part(damaged, "damaged");
  part(with_unknown_tokens, "with unknown tokens");
  if (!parts.empty()) {
    line += " (" + parts + ")";
  }
  if (words.copies_texts) {
    line += ", " + Count(copied, "text listing") + " copied";
  }
  if (!words.copies_texts || words.all_files) {
    line +=
        ", " + Count(passed_over, texts || words.all_files ? "file" : "text file") + " passed over";
  }
  line += ", " + Count(not_converted, "file") + " not converted";
  return line;
}

}  // namespace toktxt
