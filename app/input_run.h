// The run of one input, whichever way it goes: a program listed (convert_run.h) or a text
// tokenized (tokenize_run.h), its report shown on the console.
#ifndef TOKTXT_APP_INPUT_RUN_H_
#define TOKTXT_APP_INPUT_RUN_H_

#include <cstddef>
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

// What an input carries through the run, field by field in the order of its steps: named (by the
// plan, or found by the walk), read and converted ahead of its turn, in any thread, since that
// changes nothing that later steps of the run look at but the folders its turn would make
// (PrepareInput); then, in the order of the run, its output decided (DecideInput); written
// whole, in any thread (WriteInput); and its report shown (ShowInput). FinishInput does the last
// three at once.
struct Input {
  // Named.
  InputNames names = {};
  // The listings of the run that its output is checked against and joins (null: none).
  std::shared_ptr<WrittenListings> written = {};
  // Its place in a batch run (app/input_queue.h): its number in the order of the run, and that of
  // the oldest input not yet shown when it was added, whose outputs from there on may have been
  // written after this input was read.
  std::size_t number = 0;
  std::size_t first_unshown = 0;

  // Read (PrepareInput). The file read, which no message may go into: its identity, and its bytes
  // until they are converted (none when no file was opened, or its read failed).
  std::optional<LoadedInput> read = {};
  bool read_ahead = false;  // by a worker, ahead of its turn
  // The file could not be opened; read ahead of its turn, it is tried again at its turn, when
  // earlier inputs of the run may have made it, or the folders it lies in.
  bool failed = false;
  Conversion conversion = {};  // the listing to be written
  // What its run came to, so far; settled: nothing is left to write.
  InputReport report = {};
  bool settled = false;
  // The output of a whole listing opened and made ready ahead of its turn (OpenListingAhead),
  // taken at its turn unless an earlier listing of the run had its place still in flight.
  std::unique_ptr<OutputFile> ahead = {};

  // Decided (DecideInput): the output, for WriteInput to write the whole listing into; and the
  // regular file that the output's name led to once the output was opened and not refused: the
  // file that the listing replaces or is written into (or that the opening made behind a
  // dangling link). An input of the run read before the output was written may have read it as
  // it was before.
  std::unique_ptr<OutputFile> output = {};
  std::optional<FileId> output_file = {};

  // Written (WriteInput).
  bool written_whole = false;

  // Shown (ShowInput): what the summary and the JSON report take of it, complete once shown.
  FileRecord record = {};

  // Whether a listing of the run has the place `place`; and a listing written joins them.
  bool WrittenHolds(const std::optional<ListingPlace>& place) const {
    return written && written->Holds(place);
  }
  void AddWritten(const std::optional<ListingPlace>& place) {
    if (written) {
      written->Add(place);
    }
  }
};

// Reads and converts the input named in `input`, which holds nothing read yet; a text (/T) is
// left whole for DecideInput. With `ahead` (a worker of a batch run, ahead of the input's turn),
// the output of a whole listing is opened and made ready too, where nothing that the run's order
// could see depends on it. The file `report_file` (the run's JSON report) is not read: it is
// refused ("Input file is the JSON report"). Never throws.
void PrepareInput(Input& input, const RunSettings& settings, bool ahead = false,
                  const std::optional<FileId>& report_file = std::nullopt);
// The input named `input.names.input` is a folder that the walk could not read, for error
// `error`: ShowInput reports it in its place.
void WalkFailure(Input& input, int error);

// Called with the place of an output before it is looked up among the run's listings, so that
// the listings of earlier inputs of that place are written and shown first; returns whether
// there were any.
using SettlePlace = std::function<bool(const ListingPlace&)>;

// Decides the input's output in the order of the run: checks it (against the run's listings in
// `input.written` too), and leaves the whole listing to write to WriteInput; anything else (the
// part of a listing before a missing byte, a listing deleted, a text tokenized) is done at once.
void DecideInput(Input& input, const RunSettings& settings, const SettlePlace& settle);
// Writes the whole listing decided, in any thread.
void WriteInput(Input& input);
// The end of the input's run, in the order of the run: the listing written joins
// `input.written`, and the report is shown on the console. Returns its record, complete.
const FileRecord& ShowInput(Input& input, const RunSettings& settings, Console& console);

// DecideInput, WriteInput and ShowInput in one.
const FileRecord& FinishInput(Input& input, const RunSettings& settings, Console& console);

// Shows the report of the input `input` on the console. In a batch run each line carries the
// input's name as typed in front, and empty lines are left out; the closing report names the
// input already. With `settings.quiet`, no closing report.
void ShowReport(Console& console, std::string_view input, const InputReport& report,
                const RunSettings& settings);

}  // namespace toktxt

#endif  // TOKTXT_APP_INPUT_RUN_H_
