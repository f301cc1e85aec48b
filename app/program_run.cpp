#include "app/program_run.h"

#include <span>
#include <string>
#include <utility>

#include "app/convert_run.h"
#include "app/tokenize_run.h"

namespace toktxt {
namespace {

// The console lines of one input's run, behind its prefix.
class ProgramMessages {
 public:
  ProgramMessages(Console& console, std::string prefix)
      : console_(console), prefix_(std::move(prefix)) {}

  void Line(std::string_view text) {
    if (prefix_.empty()) {
      console_.Line(text);
    } else if (!text.empty()) {
      console_.Line(prefix_ + std::string(text));
    }
  }
  void ClosingReport(std::string_view text) { console_.Line(text); }
  void Lines(std::span<const std::string> lines) {
    for (const std::string& line : lines) {
      Line(line);
    }
  }

 private:
  Console& console_;
  std::string prefix_;
};

}  // namespace

void ShowReport(Console& console, std::string_view input, const ProgramReport& report,
                const RunSettings& settings) {
  ProgramMessages messages(console, settings.batch ? std::string(input) + ": " : std::string());
  std::span<const std::string> lines = report.lines;
  if (report.closing_report && !lines.empty()) {
    if (!settings.quiet) {
      messages.ClosingReport(lines.front());
    } else if (lines.size() > 1) {
      lines = lines.subspan(1);  // the empty line that parts the warnings from the report
    }
    lines = lines.subspan(1);
  }
  messages.Lines(lines);
}

ProgramReport RunProgram(const ProgramNames& names, const RunSettings& settings,
                         WrittenListings& written, Console& console) {
  FileRun run;
  try {
    if (settings.tokenize) {
      TokenizeFile(names, settings, run);
    } else {
      ConvertFile(names, settings, written, run);
    }
  } catch (const RunTimeFailure& failure) {
    run.report = ReportFailure(failure);
  }
  // No message goes into the file read, whatever the console streams are.
  if (run.inode != 0) {
    console.AvoidFile(run.device, run.inode);
  }
  ShowReport(console, names.input, run.report, settings);
  if (run.report.failure && settings.key_wait) {
    WaitForKey(console);
  }
  return run.report;
}

}  // namespace toktxt
