#include "app/run_log.h"

#include <string>

#include "front/json_report.h"

namespace toktxt {

void RunLog::Add(const FileRecord& record) {
  status_.Add(record.result);
  summary_.Add(record);
  WriteJson(JsonFileObject(record));
}

void RunLog::Close(Console& console, bool summary_line) {
  if (summary_line) {
    console.Line(summary_.Line(words_));
  }
  WriteJson(JsonSummaryObject(summary_));
}

void RunLog::WriteJson(std::string_view object) {
  if (json_ == nullptr) {
    return;
  }
  std::string line(object);
  line += '\n';
  if (!json_->Write(line)) {
    json_failed_ = true;  // a full disk (a reader gone away has ended the run with SIGPIPE)
  }
}

}  // namespace toktxt
