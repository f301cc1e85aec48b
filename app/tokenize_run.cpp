#include "app/tokenize_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "app/files.h"
#include "app/listing_file.h"
#include "front/failure.h"
#include "front/report.h"

namespace toktxt {
TokenizeReport TokenizeFile(const TokenizeNames& names, const TokenizeOptions& options) {
  // Step 1: the output. A program is never replaced by a tokenization, and a terminal takes no
  // program.
  TokenizeReport report;
  struct stat existing;
  if (names.output == "-") {
    if (isatty(STDOUT_FILENO)) {
      report.lines = {"Output is a terminal"};
      return report;
    }
  } else if (lstat(names.output.c_str(), &existing) == 0) {
    report.lines = {"File already exists"};
    return report;
  }

  // Step 2: the text, tokenized.
  const ProgramFile text = LoadText({names.input, names.standard_input});
  report.device = text.device;
  report.inode = text.inode;
  const Tokenization tokenization = Tokenize(text.bytes, options);
  if (tokenization.outcome != TokenizeOutcome::kTokenized) {
    report.lines = TokenizeStopReport(tokenization);
    return report;
  }

  // Step 3: the program, whole through a temporary file beside the output.
  ListingFile program(names.output, text);
  if (const std::optional<std::string_view> refusal = program.refusal()) {
    report.lines = {std::string(*refusal)};
    return report;
  }
  program.Write(std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                                 tokenization.program.size()));
  program.Close();
  report.tokenized = true;
  report.lines = {names.input + " tokenized into " + names.output};
  return report;
}

}  // namespace toktxt
