#include "app/tokenize_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "app/files.h"
#include "app/output_file.h"
#include "front/report.h"

namespace toktxt {

void TokenizeFile(const ProgramNames& names, const RunSettings& settings, FileRun& run) {
  if (names.make_folders) {
    MakeFolders(names.output);
  }
  // Step 1: the output. A program is never replaced by a tokenization, and a terminal takes no
  // program.
  struct stat existing;
  if (names.output == "-") {
    if (isatty(STDOUT_FILENO)) {
      run.report = ReportOutputRefused(kOutputIsTerminal);
      return;
    }
  } else if (lstat(names.output.c_str(), &existing) == 0) {
    run.report = ReportOutputRefused(kFileExists);
    return;
  }

  // Step 2: the text, tokenized.
  const TokenizeOptions& options = *settings.tokenize;
  const ProgramFile text = LoadText({names.input, names.standard_input});
  run.device = text.device;
  run.inode = text.inode;
  const Tokenization tokenization = Tokenize(text.bytes, options);
  run.report = ReportTokenization(
      tokenization, {names.input, names.output, names.found_by_walk, settings.code_page},
      options.protect);
  if (run.report.output != OutputFate::kWhole) {
    return;
  }

  // Step 3: the program, whole through a temporary file beside the output.
  OutputFile program(names.output, text);
  if (const std::optional<std::string_view> refusal = program.refusal()) {
    run.report = ReportOutputRefused(*refusal);
    return;
  }
  program.Write(std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                                 tokenization.program.size()));
  program.Close();
}

}  // namespace toktxt
