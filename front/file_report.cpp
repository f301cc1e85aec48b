#include "front/file_report.h"

namespace toktxt {
namespace {

// "1 program", "2 programs".
std::string Count(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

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

void RunSummary::Add(const FileRecord& record) {
  switch (record.result) {
    case ProgramResult::kConverted:
      ++converted;
      repaired += record.repaired ? 1 : 0;
      deciphered += record.deciphered ? 1 : 0;
      damaged += record.damaged ? 1 : 0;
      with_unknown_tokens += record.unknown_tokens > 0 ? 1 : 0;
      break;
    case ProgramResult::kPassedOver:
      ++passed_over;
      break;
    case ProgramResult::kNotConverted:
      ++not_converted;
      break;
    case ProgramResult::kCopied:
      ++copied;
      break;
  }
}

std::string RunSummary::Line(const SummaryWords& words) const {
  const bool texts = words.texts;
  std::string line = Count(converted, texts ? "text" : "program") + " converted";
  std::string parts;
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
