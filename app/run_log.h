// What a run keeps of its inputs as they finish: the exit status, the counts of the summary line,
// and the JSON report (front/json_report.h), written a line at a time as the run goes.
#ifndef TOKTXT_APP_RUN_LOG_H_
#define TOKTXT_APP_RUN_LOG_H_

#include <string_view>

#include "app/console.h"
#include "app/platform/platform.h"
#include "front/exit_status.h"
#include "front/file_report.h"

namespace toktxt {

class RunLog {
 public:
  // `json` is the file the JSON report goes to, or null for none; it outlives the log. `words`:
  // what the summary line counts (texts with /T, ...).
  RunLog(ReportFile* json, const SummaryWords& words) : json_(json), words_(words) {}

  // An input finished, in the order of the run.
  void Add(const FileRecord& record);
  // A JSON report that could not be written whole fails the run.
  ExitStatus status() const { return json_failed_ ? ExitStatus::kFailure : status_.status(); }
  // The end of the run: the summary line on the console (with `summary_line`), and the closing
  // object of the JSON report.
  void Close(Console& console, bool summary_line);

 private:
  void WriteJson(std::string_view object);

  ReportFile* json_;
  SummaryWords words_;
  bool json_failed_ = false;
  RunStatus status_;
  RunSummary summary_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_RUN_LOG_H_
