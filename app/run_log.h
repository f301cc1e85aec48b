// What a run keeps of its inputs as they finish: the exit status, the counts of the summary line,
// and the JSON report (front/json_report.h), written a line at a time as the run goes.
#ifndef TOKTXT_APP_RUN_LOG_H_
#define TOKTXT_APP_RUN_LOG_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/output_file.h"
#include "front/exit_status.h"
#include "front/failure.h"
#include "front/file_report.h"

namespace toktxt {

class RunLog {
 public:
  // `json` is the output the JSON report goes to (standard output, or the file `json_name`,
  // put in place whole by Close), or null for none; it outlives the log. `words`: what the
  // summary line counts (texts with /T, ...).
  RunLog(OutputFile* json, std::string json_name, const SummaryWords& words)
      : json_(json), json_name_(std::move(json_name)), words_(words) {}

  // An input finished, in the order of the run.
  void Add(const FileRecord& record);
  // A JSON report that could not be written whole fails the run.
  ExitStatus status() const { return json_failed_ ? ExitStatus::kFailure : status_.status(); }
  // The end of the run: the summary line on the console (with `summary_line`), the closing
  // object of the JSON report and the report put in place; a report that could not be written
  // whole is reported on the console then.
  void Close(Console& console, bool summary_line);

 private:
  void WriteJson(std::string_view object);

  OutputFile* json_;
  std::string json_name_;
  SummaryWords words_;
  bool json_failed_ = false;
  // Why the report could not be written: a failure report, or a file that took its place.
  std::optional<RunTimeFailure> json_failure_;
  RunStatus status_;
  RunSummary summary_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_RUN_LOG_H_
