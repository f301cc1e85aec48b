#include "app/run_log.h"

#include <unistd.h>

#include <cerrno>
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
    console.Line(summary_.Line(texts_));
  }
  WriteJson(JsonSummaryObject(summary_));
}

void RunLog::WriteJson(std::string_view object) {
  if (json_ < 0) {
    return;
  }
  // One write for the line where the system takes it whole, so a reader sees whole lines.
  std::string line(object);
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = write(json_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      json_failed_ = true;  // a full disk (a reader gone away has ended the run with SIGPIPE)
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace toktxt
