// What the tool keeps of each file of a run beyond its console lines: the record of one file's
// run that the summary and the JSON report are made from (filled in as front/outcome.h says),
// and the summary line that closes a batch run.
#ifndef TOKTXT_FRONT_FILE_REPORT_H_
#define TOKTXT_FRONT_FILE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/exit_status.h"
#include "toktxt/file_kind.h"

namespace toktxt {

// Everything the run of one file gave, for the summary and the JSON report.
struct FileRecord {
  std::string path;              // as typed, or as found by the walk
  std::optional<FileKind> kind;  // none: the file could not be read
  InputResult result = InputResult::kNotConverted;
  std::optional<std::string> output;  // the file written ("-": standard output); none: nothing
  std::vector<std::string> messages;  // its console lines, without the name in front, no empty one
  bool damaged = false;               // converted with the warning "ATTENTION: File is corrupt"
  bool repaired = false;              // converted with /F, which dropped CR bytes
  bool deciphered = false;            // a protected program converted with /P
  std::size_t unknown_tokens = 0;
  std::size_t first_unknown_position = 0;  // 1-based; 0 when there is none
  std::vector<std::uint16_t> missing_line_references;
  std::size_t lines = 0;                   // line records decoded (with /T: program lines written)
  std::uint64_t bytes = 0;                 // bytes read from the file
  std::uint64_t bytes_after_end_mark = 0;  // /T: bytes of the text behind its first 0x1A, ignored
};

// What the summary line of a run counts, which its command line settles.
struct SummaryWords {
  bool texts = false;         // /T: the files converted are texts
  bool copies_texts = false;  // -r with -d: the texts found are copied as listings
  bool all_files = false;     // -r with --all-files: files of any kind are passed over
};

// The counts of a batch run, gathered file by file.
class RunSummary {
 public:
  void Add(const FileRecord& record);
  // "979 programs converted (3 repaired, 2 deciphered, 5 damaged, 1 with unknown tokens),
  // 12 text files passed over, 7 files not converted". With `texts` (/T) the files converted
  // are texts, and "files passed over"; with `copies_texts` "1123 text listings copied" stands
  // in place of the texts passed over (there are none); with `all_files` the files passed over
  // are "files", of any kind. The parenthesis names only the counts that are not 0, and is left
  // out when all are.
  std::string Line(const SummaryWords& words) const;
  std::string Line(bool texts) const { return Line(SummaryWords{.texts = texts}); }

  std::size_t converted = 0;
  std::size_t repaired = 0;
  std::size_t deciphered = 0;
  std::size_t damaged = 0;
  std::size_t with_unknown_tokens = 0;
  std::size_t passed_over = 0;
  std::size_t not_converted = 0;
  std::size_t copied = 0;  // texts copied as listings
};

}  // namespace toktxt

#endif  // TOKTXT_FRONT_FILE_REPORT_H_
