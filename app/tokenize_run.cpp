#include "app/tokenize_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/listing_file.h"
#include "front/failure.h"
#include "front/report.h"

namespace toktxt {
namespace {

// The text is read in pieces of this size, each tokenized before the next is read, so a text of
// any length takes memory in proportion to its program only.
constexpr std::size_t kPieceSize = 1 << 16;

// Opens the text for reading only: it is never written.
FileDescriptor OpenText(const TokenizeNames& names) {
  if (names.standard_input) {
    FileDescriptor file(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (file.get() < 0) {
      throw RunTimeFailure{std::string(FailureText(errno, FileAction::kOpening)), Step::kOpenInput};
    }
    return file;
  }
  return OpenInput(names.input);
}

// Reads the text piece by piece into `tokenizer` up to the first line that stops the run (and to
// its end past the end-of-file mark, to count what follows it). Throws RunTimeFailure.
void ReadInto(const FileDescriptor& file, TextTokenizer& tokenizer) {
  std::vector<std::uint8_t> piece(kPieceSize);
  for (;;) {
    const ssize_t got = read(file.get(), piece.data(), piece.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw RunTimeFailure{std::string(FailureText(errno, FileAction::kOpening)), Step::kReadInput};
    }
    if (got == 0 || !tokenizer.Take(std::span(piece.data(), static_cast<std::size_t>(got)))) {
      return;
    }
  }
}

}  // namespace

TokenizeReport TokenizeFile(const TokenizeNames& names, const TokenizeOptions& options) {
  // Step 1: the output. A program is never put over a file, and a terminal takes no program.
  TokenizeReport report;
  struct stat existing;
  if (names.output == "-") {
    if (isatty(STDOUT_FILENO)) {
      report.lines = {"Output is a terminal"};
      return report;
    }
  } else if (lstat(names.output.c_str(), &existing) == 0) {
    report.lines = {FileExistsReport(names.output)};
    return report;
  }

  // Step 2: the text, tokenized as it is read.
  const FileDescriptor file = OpenText(names);
  const ProgramFile text = Identity(file);
  report.device = text.device;
  report.inode = text.inode;
  TextTokenizer tokenizer(options);
  ReadInto(file, tokenizer);
  const Tokenization tokenization = tokenizer.Finish();
  if (tokenization.outcome != TokenizeOutcome::kTokenized) {
    report.lines = TokenizeStopReport(tokenization);
    return report;
  }

  // Step 3: the program, whole through a temporary file beside the output, put under the name
  // only while no file has it.
  ListingFile program(names.output, text, ListingFile::Kind::kNewFileOnly);
  if (const std::optional<std::string_view> refusal = program.refusal()) {
    report.lines = {*refusal == "File already exists" ? FileExistsReport(names.output)
                                                      : std::string(*refusal)};
    return report;
  }
  program.Write(std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                                 tokenization.program.size()));
  if (!program.Close()) {
    report.lines = {FileExistsReport(names.output)};
    return report;
  }
  report.tokenized = true;
  report.lines = TokenizedReport(names.input, names.output, tokenization);
  return report;
}

}  // namespace toktxt
