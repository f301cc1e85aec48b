#include "app/program_run.h"

#include <span>
#include <string>
#include <utility>

#include "app/convert_run.h"
#include "app/tokenize_run.h"
#include "front/report.h"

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

// The record's words from the report: what became of the input, and its lines (the closing
// report too, which -q leaves off the console), without the empty ones.
void TakeReport(FileRecord& record, const ProgramReport& report) {
  record.result = report.result;
  record.messages.clear();
  for (const std::string& line : report.lines) {
    if (!line.empty()) {
      record.messages.push_back(line);
    }
  }
  if (report.result != ProgramResult::kConverted) {
    record.damaged = record.repaired = record.deciphered = false;
  }
}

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

PreparedInput PrepareInput(ProgramNames names, const RunSettings& settings, bool ahead,
                           const std::optional<FileId>& report_file) {
  PreparedInput input;
  input.names = std::move(names);
  input.run.record.path = input.names.input;
  if (settings.tokenize) {
    return input;  // a text is read as it is tokenized, at its turn
  }
  try {
    ReadAndConvert(input, settings, report_file);
    if (ahead) {
      OpenListingAhead(input);
    }
  } catch (const RunTimeFailure& failure) {
    input.run.report = ReportFailure(failure);
    input.settled = true;
    // A file that could not be opened may be there at its turn, in a folder an earlier input's
    // output made; one read in part is not read again.
    input.failed = failure.step == Step::kOpenInput && !input.names.standard_input;
  }
  return input;
}

PreparedInput WalkFailure(std::string path, int error) {
  PreparedInput input;
  input.run.record.path = path;
  input.names.input = std::move(path);
  input.run.report = ReportFailure({FailureText(error, FileAction::kOpening), Step::kOpenInput});
  input.settled = true;
  return input;
}

void DecideInput(PreparedInput& input, const RunSettings& settings, WrittenListings& written,
                 const SettlePlace& settle) {
  try {
    if (settings.tokenize) {
      TokenizeFile(input.names, settings, input.run);
    } else if (!input.settled) {
      DecideListing(input, settings, written, settle);
    }
  } catch (const RunTimeFailure& failure) {
    input.run.report = ReportFailure(failure);
    input.output.reset();
  }
}

void WriteInput(PreparedInput& input) {
  if (!input.output) {
    return;
  }
  try {
    // As it is when it holds it already; refused when a file took its place meanwhile.
    input.written_whole = input.output->WriteWhole(input.conversion.listing);
    if (!input.written_whole) {
      input.run.report = ReportOutputRefused(FileExistsReport(input.names.output));
    }
  } catch (const RunTimeFailure& failure) {
    input.run.report = ReportFailure(failure);
  }
  input.conversion.listing = {};
}

const FileRecord& ShowInput(PreparedInput& input, const RunSettings& settings,
                            WrittenListings& written, Console& console) {
  FileRun& run = input.run;
  if (input.written_whole) {
    written.Add(input.output->place());
    run.record.output = input.names.output;
  }
  input.output.reset();
  // No message goes into the file read, whatever the console streams are.
  if (run.file) {
    console.AvoidFile(*run.file);
  }
  ShowReport(console, input.names.input, run.report, settings);
  if (run.report.failure && settings.key_wait) {
    WaitForKey(console);
  }
  TakeReport(run.record, run.report);
  return run.record;
}

const FileRecord& FinishInput(PreparedInput& input, const RunSettings& settings,
                              WrittenListings& written, Console& console) {
  DecideInput(input, settings, written, [](const ListingPlace&) { return false; });
  WriteInput(input);
  return ShowInput(input, settings, written, console);
}

}  // namespace toktxt
