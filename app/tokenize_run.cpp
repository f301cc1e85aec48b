#include "app/tokenize_run.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/output_file.h"
#include "front/failure.h"
#include "front/report.h"

namespace toktxt {
namespace {

// The text is read in pieces of this size, each tokenized before the next is read, so a text of
// any length takes memory in proportion to its program only.
constexpr std::size_t kPieceSize = 1 << 16;

// Reads the text piece by piece into `tokenizer` up to the first line that stops the run (and to
// its end past the end-of-file mark, to count what follows it). Throws RunTimeFailure.
// `kind` sees every piece read, and `size` counts them.
void ReadInto(InputFile& file, TextTokenizer& tokenizer, KindTest& kind, std::uint64_t& size) {
  std::vector<std::uint8_t> piece(kPieceSize);
  for (;;) {
    int error = 0;
    const std::ptrdiff_t got = file.Read(piece, error);
    if (got < 0) {
      throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kReadInput};
    }
    const std::span<const std::uint8_t> taken(piece.data(), static_cast<std::size_t>(got));
    kind.Add(taken);
    size += taken.size();
    if (got == 0 || !tokenizer.Take(taken)) {
      return;
    }
  }
}

// The refusal of an output: a file that has its name is named.
InputReport Refusal(std::string_view refusal, const InputNames& names) {
  return ReportOutputRefused(refusal == kFileExists ? FileExistsReport(names.output)
                                                    : std::string(refusal));
}

}  // namespace

void TokenizeText(Input& input, const RunSettings& settings) {
  const InputNames& names = input.names;
  // A device's name, as the text or as the program, is refused before any other step.
  if (!names.standard_input && IsReservedName(names.input)) {
    throw RunTimeFailure{kReservedNameText, Step::kOpenInput};
  }
  if (names.output != "-" && IsReservedName(names.output)) {
    input.report = Refusal(kReservedNameText, names);
    return;
  }
  if (names.make_folders) {
    MakeFolders(names.output);
  }
  // Step 1: the output. A program is never put over a file, and a terminal takes no program.
  if (names.output == "-") {
    if (IsConsole(StandardStream::kOutput)) {
      input.report = Refusal(kOutputIsTerminal, names);
      return;
    }
  } else if (PathExists(names.output)) {
    input.report = Refusal(kFileExists, names);
    return;
  }

  // Step 2: the text, tokenized as it is read.
  const TokenizeOptions& options = *settings.tokenize;
  OpenedInput text = OpenInput(names);
  input.read = IdentityOf(text);
  TextTokenizer tokenizer(options);
  KindTest kind;
  std::uint64_t size = 0;
  ReadInto(text.file, tokenizer, kind, size);
  const Tokenization tokenization = tokenizer.Finish();
  input.record.kind = kind.kind();
  input.record.bytes = text.file.regular() ? std::max(size, text.file.size()) : size;
  input.record.bytes_after_end_mark = tokenization.bytes_after_end_mark;
  if (settings.json_report && tokenization.outcome == TokenizeOutcome::kTokenized) {
    // The program's line records, the protected form's too.
    input.record.lines = tokenization.lines;
  }
  input.report = ReportTokenization(
      tokenization, {names.input, names.output, names.found_by_walk, settings.code_page},
      options.protect);
  if (input.report.output != OutputFate::kWhole) {
    return;
  }

  // Step 3: the program, whole through a temporary file beside the output, put under the name
  // only while no file has it.
  OutputFile program(names.output, *input.read, OutputFile::Kind::kNewFileOnly);
  if (const std::optional<std::string_view> refusal = program.refusal()) {
    input.report = Refusal(*refusal, names);
    return;
  }
  program.Write(std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                                 tokenization.program.size()));
  if (!program.Close()) {
    input.report = Refusal(kFileExists, names);
    return;
  }
  input.record.output = names.output;
}

}  // namespace toktxt
