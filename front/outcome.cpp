#include "front/outcome.h"

#include <iterator>
#include <string>
#include <utility>

#include "format/format.h"
#include "front/report.h"

namespace toktxt {
namespace {

InputReport Refused(ReportCode code, std::vector<std::string> lines, std::string sentence) {
  InputReport report;
  report.code = code;
  report.lines = std::move(lines);
  report.sentence = std::move(sentence);
  return report;
}

InputReport Failed(ReportCode code, std::string_view text, Step step, std::string sentence) {
  InputReport report = Refused(code, FailureLines(text, step), std::move(sentence));
  report.failure = true;
  return report;
}

std::string ConvertedSentence(unsigned warnings) {
  std::string sentence;
  if ((warnings & kCorruptWarning) != 0) {
    sentence =
        "The file looks damaged by a text transfer that put a CR byte before every LF byte, so "
        "the listing may be wrong in places: the repair (/F) takes those CR bytes out.";
  }
  if ((warnings & kUnknownTokens) != 0) {
    sentence += sentence.empty() ? "" : " ";
    sentence +=
        "The program holds keyword tokens that GW-BASIC does not have (perhaps of another "
        "BASIC); they are left out, the rest is listed.";
  }
  if (sentence.empty()) {
    sentence = "The whole program was turned into its text listing: read it here, or download it.";
  }
  return sentence;
}

std::string EndOfInputSentence(std::size_t lines) {
  return "The file begins as a GW-BASIC program but ends before the program's end: " +
         std::to_string(lines) + (lines == 1 ? " complete line was" : " complete lines were") +
         " found, so the file was cut short and the listing stops there; look for a whole copy "
         "of it.";
}

// The tool's "Position: N" tells of byte N - 1, counted from 1: both numbers are said, so that
// the page's bytes and the tool's words name one byte.
std::string RefusedTokenSentence(std::size_t position, bool fix_advice) {
  return "Byte " + std::to_string(position - 1) + " of the file (the tool's position " +
         std::to_string(position) +
         ") is one that no GW-BASIC program holds there (marked in the bytes below), so no "
         "listing is made: " +
         (fix_advice ? "the file looks damaged by a text transfer, which the repair (/F) may "
                       "undo."
                     : "the file is damaged, or it is not a GW-BASIC program.");
}

// The sentence on a text that stopped the tokenizer at `where` ("Line 3 of the text").
std::string StopSentence(TokenizeOutcome outcome, const std::string& where,
                         std::string_view code_page) {
  switch (outcome) {
    case TokenizeOutcome::kDirectStatement:
      return where +
             " does not begin with a line number, so it is no program line (GW-BASIC would run "
             "it at once): give it a number or remove it; no program was made.";
    case TokenizeOutcome::kSyntaxError:
      return where +
             " begins with a line number above 65529, the largest GW-BASIC takes: renumber it; no "
             "program was made.";
    case TokenizeOutcome::kLineBufferOverflow:
      return where +
             " takes more than the 255 bytes that GW-BASIC holds for a line once tokenized: "
             "split it into two lines; no program was made.";
    case TokenizeOutcome::kOutOfMemory:
      return "The program would be longer than 65,535 bytes, more than GW-BASIC holds: no "
             "program was made.";
    case TokenizeOutcome::kOverflow:
      return where +
             " holds a number beyond the largest that GW-BASIC stores: no program was made.";
    case TokenizeOutcome::kCharacterNotInCodePage:
      return where + " holds a character that code page " + std::string(code_page) +
             " does not have: choose the code page the text was written for; no program was "
             "made.";
    case TokenizeOutcome::kIllegalFunctionCall:
      return where +
             " holds a 0 byte, which no program line can hold: the file is perhaps not a text; no "
             "program was made.";
    case TokenizeOutcome::kTokenized:
      break;
  }
  return "No program was made.";
}

}  // namespace

std::string_view CodeName(ReportCode code) {
  // In the order of ReportCode.
  static constexpr std::string_view kNames[] = {
      "converted", "empty",     "protected", "not-tokenized", "refused-token",  "end-of-input",
      "too-long",  "tokenized", "copied",    "stopped",       "output-refused", "failure",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(ReportCode::kFailure) + 1);
  return kNames[static_cast<std::size_t>(code)];
}

std::string_view SpanWord(SpanKind kind) {
  switch (kind) {
    case SpanKind::kLineNumber:
      return "line-number";
    case SpanKind::kKeyword:
      return "keyword";
    case SpanKind::kLineReference:
      return "line-reference";
    case SpanKind::kConstant:
      return "constant";
    case SpanKind::kString:
      return "string";
    case SpanKind::kComment:
      return "comment";
    case SpanKind::kData:
      return "data";
    case SpanKind::kText:
      break;
  }
  return "text";
}

std::string_view LookWord(FileLook look) {
  switch (look) {
    case FileLook::kZipArchive:
      return "zip";
    case FileLook::kExecutable:
      return "executable";
    case FileLook::kProgramKindByte:
      return "program-kind-byte";
    case FileLook::kUnknown:
      break;
  }
  return "unknown";
}

Conversion ConvertInput(std::span<const std::uint8_t> bytes, const Options& options, FileKind kind,
                        ConversionParts parts) {
  if (!bytes.empty() && format::IsProgramKind(bytes[0]) && kind != FileKind::kProgram &&
      kind != FileKind::kProtected) {
    Conversion refused;
    refused.outcome = Outcome::kNotTokenized;
    refused.position = 0;  // as the kind byte refuses a file
    return refused;
  }
  return Convert(bytes, options, parts);
}

InputReport ReportConversion(const Conversion& conversion, const ReportContext& context,
                             const Options& options) {
  InputReport report;
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      report = Failed(ReportCode::kEmpty, kIllegalFunctionCallText, Step::kHeaderTest,
                      "The file is empty (0 bytes): there is no program in it to list; perhaps "
                      "the copy or download of it failed.");
      break;
    case Outcome::kNotTokenized:
      report = Refused(ReportCode::kNotTokenized, HeaderRefusal(conversion.outcome),
                       "The file is not a tokenized GW-BASIC program: perhaps it is already text "
                       "(saved with SAVE \"NAME\",A), which tokenizing (/T) makes a program of, "
                       "or another kind of file.");
      if (context.found_by_walk && context.kind == FileKind::kText) {
        // A text listing beside the programs of a tree: left alone, without a word.
        report = ReportPassedOver();
      } else if (const std::optional<std::string_view> hint =
                     HintLine(context.kind, context.look)) {
        report.lines.emplace_back(*hint);
        report.sentence = std::string(*hint) + ".";
      } else if (context.kind == FileKind::kOther) {
        report.sentence =
            "The file is neither a GW-BASIC program nor a text: it holds bytes that no text "
            "holds, so it is data of some other kind (an image, a document, a program of another "
            "system).";
      }
      break;
    case Outcome::kProtected:
      report = Refused(ReportCode::kProtected, HeaderRefusal(conversion.outcome),
                       "The program was saved protected (SAVE \"NAME\",P), which hides its text: "
                       "deciphering it (/P) shows it.");
      break;
    case Outcome::kRefusedToken:
      report =
          Refused(ReportCode::kRefusedToken, RefusedTokenReport(conversion, options.fix_mode), "");
      report.output = OutputFate::kDeleted;
      report.warnings = conversion.damaged && !options.fix_mode ? unsigned{kFixAdvice} : 0u;
      report.sentence = RefusedTokenSentence(conversion.position, report.warnings != 0);
      break;
    case Outcome::kEndOfInput:
      report = Failed(ReportCode::kEndOfInput, kIllegalFunctionCallText, Step::kDecode,
                      EndOfInputSentence(conversion.lines));
      report.output = OutputFate::kPart;
      break;
    case Outcome::kConverted:
      report.code = ReportCode::kConverted;
      report.result = InputResult::kConverted;
      report.output = OutputFate::kWhole;
      report.lines = ClosingReport(context.input, context.output, conversion, options.fix_mode);
      report.closing_report = true;
      if ((conversion.corrupt_seen || conversion.damaged) && !options.fix_mode) {
        report.warnings |= kCorruptWarning | kFixAdvice;
      }
      if (conversion.unknown_tokens > 0) {
        report.warnings |= kUnknownTokens;
      }
      report.sentence = ConvertedSentence(report.warnings);
      break;
  }
  report.lines_decoded = conversion.lines;
  report.position = conversion.position;
  report.unknown_tokens = conversion.unknown_tokens;
  return report;
}

InputReport ReportTokenization(const Tokenization& tokenization, const ReportContext& context,
                               bool protect) {
  if (tokenization.outcome != TokenizeOutcome::kTokenized) {
    const std::string where = "Line " + std::to_string(tokenization.line) + " of the text";
    InputReport report = Refused(ReportCode::kStopped, TokenizeStopReport(tokenization),
                                 StopSentence(tokenization.outcome, where, context.code_page));
    report.text_line = tokenization.line;
    return report;
  }
  InputReport report;
  report.code = ReportCode::kTokenized;
  report.result = InputResult::kConverted;
  report.output = OutputFate::kWhole;
  report.lines = TokenizedReport(context.input, context.output, tokenization);
  report.closing_report = true;
  report.sentence = "The text was tokenized into the program " + std::string(context.output) +
                    (protect ? ", in the protected form (/P)," : "") +
                    " as GW-BASIC stores it, ready to LOAD: download it; the listing shows how "
                    "GW-BASIC lists it.";
  return report;
}

InputReport ReportTextCopied(std::string_view input, std::string_view output) {
  InputReport report;
  report.code = ReportCode::kCopied;
  report.result = InputResult::kCopied;
  report.output = OutputFate::kWhole;
  report.lines = CopiedReport(input, output);
  report.closing_report = true;
  report.sentence = "The text listing was copied into " + std::string(output) +
                    ", its lines up to its end-of-file mark.";
  return report;
}

InputReport ReportPassedOver() {
  InputReport report = Refused(ReportCode::kNotTokenized, {}, "");
  report.result = InputResult::kPassedOver;
  return report;
}

std::string_view KeptPart(std::string_view made) {
  const std::size_t last = made.find_last_of('\n');
  return last == std::string_view::npos ? std::string_view() : made.substr(0, last + 1);
}

InputReport ReportOutputRefused(std::string_view text) {
  return Refused(ReportCode::kOutputRefused, {std::string(text)}, "");
}

InputReport ReportFailure(const RunTimeFailure& failure) {
  return Failed(ReportCode::kFailure, failure.text, failure.step, "");
}

RunTimeFailure TooLongProgram() {
  return {kIllegalFunctionCallText, Step::kReadInput};
}

InputReport ReportTooLong() {
  const RunTimeFailure failure = TooLongProgram();
  return Failed(ReportCode::kTooLong, failure.text, failure.step,
                "The file is longer than 65,535 bytes, more than a GW-BASIC program can be: it is "
                "not one saved program.");
}

std::optional<std::string_view> HintLine(FileKind kind, FileLook look) {
  switch (kind) {
    case FileKind::kQuickBasic:
      return "A QuickBASIC program in its own binary form: save it as text in QuickBASIC, then "
             "read that";
    case FileKind::kBsave:
      return "A BSAVE memory image, not a program";
    case FileKind::kJpegImage:
      return "A JPEG image, not a program";
    case FileKind::kWordPerfect:
      return "A WordPerfect document, not a program";
    case FileKind::kUtf16Text:
      return "A text in UTF-16 (it starts with its byte order mark), not a program: save it as "
             "ASCII or UTF-8 to tokenize it";
    case FileKind::kOther:
      break;
    default:
      return std::nullopt;
  }
  switch (look) {
    case FileLook::kZipArchive:
      return "A ZIP archive: unpack it, then read the programs in it";
    case FileLook::kExecutable:
      return "An executable program file, not a BASIC program";
    case FileLook::kProgramKindByte:
      return "It starts with the first byte of a program, but holds no program's lines";
    case FileLook::kUnknown:
      break;
  }
  return std::nullopt;
}

std::string_view KindWord(FileKind kind) {
  switch (kind) {
    case FileKind::kProgram:
      return "program";
    case FileKind::kProtected:
      return "protected";
    case FileKind::kText:
      return "text";
    case FileKind::kQuickBasic:
      return "quickbasic";
    case FileKind::kBsave:
      return "bsave";
    case FileKind::kJpegImage:
      return "jpeg";
    case FileKind::kWordPerfect:
      return "wordperfect";
    case FileKind::kUtf16Text:
      return "utf16";
    case FileKind::kOther:
      break;
  }
  return "other";
}

void TakeConversion(FileRecord& record, const Conversion& conversion, const Options& options) {
  record.damaged = (conversion.corrupt_seen || conversion.damaged) && !options.fix_mode;
  // A repair is a change of the bytes: /F counts only where it dropped CR bytes. Signs of damage
  // that it left as they were (a 0x07 byte, a link 0D 0A) make no repair.
  record.repaired = options.fix_mode && conversion.dropped_returns > 0;
  record.deciphered = options.decipher && record.kind == FileKind::kProtected;
  record.unknown_tokens = conversion.unknown_tokens;
  record.first_unknown_position = conversion.first_unknown_position;
  record.lines = conversion.lines;
}

void TakeReport(FileRecord& record, const InputReport& report) {
  record.result = report.result;
  record.messages.clear();
  for (const std::string& line : report.lines) {
    if (!line.empty()) {
      record.messages.push_back(line);
    }
  }
  if (report.result != InputResult::kConverted) {
    record.damaged = record.repaired = record.deciphered = false;
  }
}

}  // namespace toktxt
