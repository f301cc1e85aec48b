// The run of one input, whichever way it goes: a program listed (convert_run.h) or a text
// tokenized (tokenize_run.h), its report shown on the console.
#ifndef TOKTXT_APP_PROGRAM_RUN_H_
#define TOKTXT_APP_PROGRAM_RUN_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/files.h"
#include "app/output_file.h"
#include "app/platform/platform.h"
#include "app/written_listings.h"
#include "front/file_report.h"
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
  // The run writes a JSON report: each input's record is filled in whole (the line references
  // its program lacks, which take a decoding of their own).
  bool json_report = false;
  // Where the JSON report goes, which no listing takes.
  std::optional<ListingPlace> report_place;
};

// What one input's run came to, and the file that was read, which no message may go into (none
// when no file was read).
struct FileRun {
  ProgramReport report;
  std::optional<FileId> file;
  // What the summary and the JSON report take of it; the output is set once written.
  FileRecord record;
};

// An input read and converted, its listing not yet in place: the part of its run that may be done
// ahead of its turn, in any thread, since it changes nothing that later steps of the run look at
// but the folders its turn would make (PrepareInput). Then, in the order of the run, its output
// is decided (DecideInput); written whole, in any thread (WriteInput); and its report shown
// (ShowInput). FinishInput does the three at once.
struct PreparedInput {
  ProgramNames names;
  FileRun run;
  ProgramFile program;    // its identity; the bytes are dropped once converted
  Conversion conversion;  // the listing to be written
  bool settled = false;   // the report is settled: nothing is left to write
  // The file could not be opened; read ahead of its turn, it is tried again at its turn, when
  // earlier inputs of the run may have made it, or the folders it lies in.
  bool failed = false;
  // The output of a whole listing opened and made ready ahead of its turn (OpenListingAhead),
  // taken at its turn unless an earlier listing of the run had its place still in flight.
  std::unique_ptr<OutputFile> ahead;
  // The output decided, for WriteInput to write the whole listing into; and whether it did.
  std::unique_ptr<OutputFile> output;
  bool written_whole = false;
  // The regular file that the output's name led to once the output was opened and not refused:
  // the file that the listing replaces or is written into (or that the opening made behind a
  // dangling link). An input of the run read before the output was written may have read it
  // as it was before.
  std::optional<FileId> output_file;
};

// Reads and converts a program; a text (/T) is left whole for DecideInput. With `ahead` (a worker
// of a batch run, ahead of the input's turn), the output of a whole listing is opened and made
// ready too, where nothing that the run's order could see depends on it. The file `report_file`
// (the run's JSON report) is not read: it is refused ("Input file is the JSON report"). Never
// throws.
PreparedInput PrepareInput(ProgramNames names, const RunSettings& settings, bool ahead = false,
                           const std::optional<FileId>& report_file = std::nullopt);
// A folder that the walk could not read, for ShowInput to report in its place.
PreparedInput WalkFailure(std::string path, int error);

// Called with the place of an output before it is looked up among the run's listings, so that
// the listings of earlier inputs of that place are written and shown first; returns whether
// there were any.
using SettlePlace = std::function<bool(const ListingPlace&)>;

// Decides the input's output in the order of the run: checks it (against the run's listings in
// `written` too), and leaves the whole listing to write to WriteInput; anything else (the part
// of a listing before a missing byte, a listing deleted, a text tokenized) is done at once.
void DecideInput(PreparedInput& input, const RunSettings& settings, WrittenListings& written,
                 const SettlePlace& settle);
// Writes the whole listing decided, in any thread.
void WriteInput(PreparedInput& input);
// The end of the input's run, in the order of the run: the listing written joins `written`, and
// the report is shown on the console. Returns its record, complete.
const FileRecord& ShowInput(PreparedInput& input, const RunSettings& settings,
                            WrittenListings& written, Console& console);

// DecideInput, WriteInput and ShowInput in one.
const FileRecord& FinishInput(PreparedInput& input, const RunSettings& settings,
                              WrittenListings& written, Console& console);

// Shows the report of the input `input` on the console. In a batch run each line carries the
// input's name as typed in front, and empty lines are left out; the closing report names the
// input already. With `settings.quiet`, no closing report.
void ShowReport(Console& console, std::string_view input, const ProgramReport& report,
                const RunSettings& settings);

}  // namespace toktxt

#endif  // TOKTXT_APP_PROGRAM_RUN_H_
