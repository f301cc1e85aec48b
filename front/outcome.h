// What a result means, decided once for every front end, in this one file: the tool and the page
// in the browser both take a conversion or a tokenization (or a failed step) to an InputReport,
// and act on it: the console lines (their texts are front/report.h's), what becomes of the
// output, the input's result (which the exit status and the summary count), the page's code and
// its plain sentence; what the record of the input (front/file_report.h) and the JSON report
// say of it, and the hint and the JSON word of a file's kind. Neither reads the lines back.
#ifndef TOKTXT_FRONT_OUTCOME_H_
#define TOKTXT_FRONT_OUTCOME_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/exit_status.h"
#include "front/failure.h"
#include "front/file_report.h"
#include "toktxt/annotate.h"
#include "toktxt/convert.h"
#include "toktxt/file_kind.h"
#include "toktxt/tokenize.h"

namespace toktxt {

// What became of one input, in the page's words.
enum class ReportCode {
  kConverted,      // the whole listing written
  kEmpty,          // an empty file: the failure of the header test
  kProtected,      // a protected program, not deciphered
  kNotTokenized,   // no tokenized program (with -r, a text found beside the programs)
  kRefusedToken,   // "Error in file": no listing
  kEndOfInput,     // cut short: the lines before the missing byte, and the failure report
  kTooLong,        // a program longer than a program can be: the failure of the read
  kTokenized,      // a text made into its program
  kCopied,         // a text found by -r, its listing written into the -d folder
  kStopped,        // a text that stopped the tokenizer at one of its lines
  kOutputRefused,  // the output may not be written (front/report.h: "File already exists", ...),
                   // or the input may not be read ("Input file is the JSON report")
  kFailure,        // a file step failed (the failure report)
};

// The code's name on the page and in toktxt.js: "converted", "not-tokenized", ...
std::string_view CodeName(ReportCode code);

// The names on the page, in toktxt.js and in the npm package of a part of a listing
// ("line-number", "keyword", "line-reference", "constant", "string", "comment", "data", "text")
// and of what another file's first bytes show ("unknown", "zip", "executable",
// "program-kind-byte").
std::string_view SpanWord(SpanKind kind);
std::string_view LookWord(FileLook look);

// What the run does with its output.
enum class OutputFate {
  kNotOpened,  // the output is not touched
  kDeleted,    // opened and checked, then nothing written: a file that was there stays
  kPart,       // the whole lines made before the failure (KeptPart), where it replaces no file
  kWhole,      // the whole output
};

// What a part kept holds of the listing made before a failure: its whole lines, up to its last
// line end.
std::string_view KeptPart(std::string_view made);

// The warnings behind a closing report, as bits.
enum ReportWarning : unsigned {
  kCorruptWarning = 1,  // "ATTENTION: File is corrupt"
  kUnknownTokens = 2,   // "ATTENTION: Unknown keyword tokens left out"
  kFixAdvice = 4,       // "Try again with the /F switch"
};

struct InputReport {
  ReportCode code = ReportCode::kFailure;
  InputResult result = InputResult::kNotConverted;
  OutputFate output = OutputFate::kNotOpened;
  // The console lines, each without its line end; a failure report as two lines, the empty line
  // and the text with its location.
  std::vector<std::string> lines;
  // lines[0] is the closing report ("A.BAS converted into A.ASC"), which -q leaves out, with
  // the empty line that parts it from the warnings.
  bool closing_report = false;
  bool failure = false;   // the lines are the failure report: an interactive console waits
  unsigned warnings = 0;  // ReportWarning bits of the lines
  // The page's one plain sentence on it: what it means, and what to try.
  std::string sentence;
  // The counts the report tells of: line records decoded, the position decoding stopped at, the
  // unknown tokens left out (a conversion); the text line that stopped the tokenizer (else 0).
  std::size_t lines_decoded = 0;
  std::size_t position = 0;
  std::size_t unknown_tokens = 0;
  std::size_t text_line = 0;
};

// The names a report speaks of, and what it must know of the run beyond the result.
struct ReportContext {
  std::string_view input = {};   // as typed, or as found by the walk
  std::string_view output = {};  // the output's name
  // The input was found below a folder (-r): a text file is passed over.
  bool found_by_walk = false;
  std::string_view code_page =
      {};  // the code page of a UTF-8 text (/U:nnn), for the page's sentence
  // What the input's bytes are: a file that is no program is told of with the hint line of its
  // kind or look (front/file_report.h).
  FileKind kind = FileKind::kOther;
  FileLook look = FileLook::kUnknown;
};

// The conversion of an input whose bytes are of kind `kind` (toktxt/file_kind.h): one that starts
// with a program's kind byte but holds no program (kJpegImage, kWordPerfect, kUtf16Text, kOther)
// is refused as no tokenized program, without being decoded, so that the report tells what its
// bytes show; any other is Convert's, with the `parts` asked for.
Conversion ConvertInput(std::span<const std::uint8_t> bytes, const Options& options, FileKind kind,
                        ConversionParts parts = {});

// The report of a conversion with `options` (fix_mode counts).
InputReport ReportConversion(const Conversion& conversion, const ReportContext& context,
                             const Options& options);
// The report of a tokenization; `protect` said the program is written protected (/P).
InputReport ReportTokenization(const Tokenization& tokenization, const ReportContext& context,
                               bool protect);
// The report of a text found by the walk and copied as its listing into the -d folder (the file
// `output`); its output is the whole listing.
InputReport ReportTextCopied(std::string_view input, std::string_view output);
// The report of a file found by the walk that is passed over without a word: a text (without
// -d), or with --all-files any file of another name that is no program.
InputReport ReportPassedOver();
// The report of an output that may not be written, or of an input that may not be read: `text`
// one of the refusals of front/report.h.
InputReport ReportOutputRefused(std::string_view text);
// The report of a file step that failed.
InputReport ReportFailure(const RunTimeFailure& failure);
// The failure of a program longer than a program can be, with its own code for the page.
RunTimeFailure TooLongProgram();
InputReport ReportTooLong();

// The line that follows "no Binary GWBasic file" where the file's bytes show what it is
// ("A BSAVE memory image, not a program"); none for a file of unknown look.
std::optional<std::string_view> HintLine(FileKind kind, FileLook look);

// The kind's word in the JSON report: "program", "protected", "text", "quickbasic", "bsave",
// "jpeg", "wordperfect", "utf16", "other".
std::string_view KindWord(FileKind kind);

// Fills in what the conversion of a program found: damaged, repaired (CR bytes dropped by /F),
// deciphered, the unknown tokens, the lines.
void TakeConversion(FileRecord& record, const Conversion& conversion, const Options& options);

// Fills in what the report says of the input: its result, and its lines without the empty ones
// (the closing report too, which -q leaves off the console); what the conversion found is
// dropped when the input was not converted after all.
void TakeReport(FileRecord& record, const InputReport& report);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_OUTCOME_H_
