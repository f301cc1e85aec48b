// The run of one input, whichever way it goes: a program listed (convert_run.h) or a text
// tokenized (tokenize_run.h), its report shown on the console.
#ifndef TOKTXT_APP_PROGRAM_RUN_H_
#define TOKTXT_APP_PROGRAM_RUN_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/written_listings.h"
#include "front/outcome.h"
#include "front/run_plan.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {

// What holds for every input of a run.
struct RunSettings {
  Options options;
  bool quiet = false;  // no closing report
  // With /T: every input is a text listing, tokenized into a program.
  std::optional<TokenizeOptions> tokenize;
  std::string_view code_page;  // of a UTF-8 text, for the report
  bool batch = false;          // a batch run: each message names its input
  bool key_wait = false;       // a failure report waits for a key (an interactive console)
};

// What one input's run came to, and the file that was read, which no message may go into (no
// inode: none was read).
struct FileRun {
  ProgramReport report;
  dev_t device = 0;
  ino_t inode = 0;
};

// Shows the report of the input `input` on the console. In a batch run each line carries the
// input's name as typed in front, and empty lines are left out; the closing report names the
// input already. With `settings.quiet`, no closing report.
void ShowReport(Console& console, std::string_view input, const ProgramReport& report,
                const RunSettings& settings);

// Lists or tokenizes the input `names` as `settings` say and shows its report; a failure ends
// this input's run through the failure report, followed by the key wait where the settings ask
// for it. Returns the report.
ProgramReport RunProgram(const ProgramNames& names, const RunSettings& settings,
                         WrittenListings& written, Console& console);

}  // namespace toktxt

#endif  // TOKTXT_APP_PROGRAM_RUN_H_
