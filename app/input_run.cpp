#include "app/input_run.h"

#include <span>
#include <string>
#include <utility>

#include "app/convert_run.h"
#include "app/tokenize_run.h"
#include "front/report.h"

namespace toktxt {
namespace {

// The console lines of one input's run, behind its prefix.
class InputMessages {
 public:
  InputMessages(Console& console, std::string prefix)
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

void ShowReport(Console& console, std::string_view input, const InputReport& report,
                const RunSettings& settings) {
  InputMessages messages(console, settings.batch ? std::string(input) + ": " : std::string());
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

void PrepareInput(Input& input, const RunSettings& settings, bool ahead,
                  const std::optional<FileId>& report_file) {
  input.record.path = input.names.input;
  if (settings.tokenize) {
    return;  // a text is read as it is tokenized, at its turn
  }
  input.read_ahead = ahead;
  try {
    ReadAndConvert(input, settings, report_file);
    if (ahead) {
      OpenListingAhead(input);
    }
  } catch (const RunTimeFailure& failure) {
    input.report = ReportFailure(failure);
    input.settled = true;
    // A file that could not be opened may be there at its turn, in a folder an earlier input's
    // output made; one read in part is not read again.
    input.failed = failure.step == Step::kOpenInput && !input.names.standard_input;
  }
}

void WalkFailure(Input& input, int error) {
  input.record.path = input.names.input;
  input.report = ReportFailure({FailureText(error, FileAction::kOpening), Step::kOpenInput});
  input.settled = true;
}

void DecideInput(Input& input, const RunSettings& settings, const SettlePlace& settle) {
  try {
    if (settings.tokenize) {
      TokenizeText(input, settings);
    } else if (!input.settled) {
      DecideListing(input, settings, settle);
    }
  } catch (const RunTimeFailure& failure) {
    input.report = ReportFailure(failure);
    input.output.reset();
  }
}

void WriteInput(Input& input) {
  if (!input.output) {
    return;
  }
  try {
    // As it is when it holds it already; refused when a file took its place meanwhile.
    input.written_whole = input.output->WriteWhole(input.conversion.listing);
    if (!input.written_whole) {
      input.report = ReportOutputRefused(FileExistsReport(input.names.output));
    }
  } catch (const RunTimeFailure& failure) {
    input.report = ReportFailure(failure);
  }
  input.conversion.listing = {};
}

const FileRecord& ShowInput(Input& input, const RunSettings& settings, Console& console) {
  if (input.written_whole) {
    input.AddWritten(input.output->place());
    input.record.output = input.names.output;
  }
  input.output.reset();
  // No message goes into the file read, whatever the console streams are.
  if (input.read) {
    console.AvoidFile(input.read->id);
  }
  ShowReport(console, input.names.input, input.report, settings);
  if (input.report.failure && settings.key_wait) {
    WaitForKey(console);
  }
  TakeReport(input.record, input.report);
  return input.record;
}

const FileRecord& FinishInput(Input& input, const RunSettings& settings, Console& console) {
  DecideInput(input, settings, [](const ListingPlace&) { return false; });
  WriteInput(input);
  return ShowInput(input, settings, console);
}

}  // namespace toktxt
