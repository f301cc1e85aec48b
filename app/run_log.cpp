#include "app/run_log.h"

#include <string>
#include <utility>

#include "app/input_run.h"
#include "front/json_report.h"
#include "front/report.h"

namespace toktxt {

void RunLog::Add(const FileRecord& record) {
  status_.Add(record.result);
  summary_.Add(record);
  if (json_ != nullptr && !json_failed_) {
    WriteJson(JsonFileObject(record));
  }
}

void RunLog::Close(Console& console, bool summary_line) {
  if (summary_line) {
    console.Line(summary_.Line(words_));
  }
  WriteJson(JsonSummaryObject(summary_));
  if (json_ == nullptr) {
    return;
  }
  if (!json_failed_) {
    try {
      if (!json_->Close()) {
        json_failed_ = true;
        console.Line(FileExistsReport(json_name_));
      }
    } catch (const RunTimeFailure& failure) {
      json_failed_ = true;
      json_failure_ = failure;
    }
  }
  if (json_failure_) {
    ShowReport(console, "", ReportFailure(*json_failure_), {});
  }
}

void RunLog::WriteJson(std::string_view object) {
  if (json_ == nullptr || json_failed_) {
    return;
  }
  std::string line(object);
  line += '\n';
  try {
    json_->Write(line);
  } catch (const RunTimeFailure& failure) {
    // A full disk, a device fault: nothing of the report is kept, and the run fails (a reader
    // of standard output gone away has ended the run with SIGPIPE).
    json_failed_ = true;
    json_failure_ = failure;
  }
}

}  // namespace toktxt
