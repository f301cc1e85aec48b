#include "app/convert_run.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/files.h"
#include "app/output_file.h"
#include "app/platform/platform.h"
#include "front/report.h"
#include "toktxt/convert.h"
#include "toktxt/file_kind.h"

namespace toktxt {
namespace {

// The conversion of the program read into `input`, and its report and record.
void ConvertProgram(PreparedInput& input, const RunSettings& settings) {
  const ProgramNames& names = input.names;
  FileRun& run = input.run;
  const ProgramFile& program = input.program;
  // The JSON report's missing line references come from the same decoding as the listing.
  input.conversion = ConvertInput(program.bytes, settings.options, program.kind,
                                  {.missing_line_references = settings.json_report});
  const Conversion& conversion = input.conversion;
  run.report = ReportConversion(conversion,
                                {.input = names.input,
                                 .output = names.output,
                                 .found_by_walk = names.found_by_walk,
                                 .kind = program.kind,
                                 .look = program.look},
                                settings.options);
  TakeConversion(run.record, conversion, settings.options);
  if (settings.json_report && conversion.outcome == Outcome::kConverted) {
    run.record.missing_line_references = std::move(input.conversion.missing_line_references);
  }
}

}  // namespace

void ReadAndConvert(PreparedInput& input, const RunSettings& settings,
                    const std::optional<FileId>& report_file) {
  const ProgramNames& names = input.names;
  FileRun& run = input.run;
  OpenedInput opened = OpenInput({names.input, names.standard_input});
  if (report_file && opened.file.id() == *report_file) {
    // An output of the run: what it holds is the run's doing, never a program of it.
    input.program = IdentityOf(opened);
    run.file = input.program.id;
    run.report = ReportOutputRefused(kInputIsReport);
    input.settled = true;
    return;
  }
  input.program = LoadProgram(opened, names.text_listing);
  const ProgramFile& program = input.program;
  run.file = program.id;
  run.record.kind = program.kind;
  run.record.bytes = program.size;
  if (names.programs_only && program.kind != FileKind::kProgram &&
      program.kind != FileKind::kProtected) {
    run.report = ReportPassedOver();  // --all-files: a file of another name that is no program
  } else if (names.text_listing && program.kind == FileKind::kText) {
    input.conversion.listing = TextListing(program.bytes, settings.options);
    run.report = ReportTextCopied(names.input, names.output);
  } else {
    ConvertProgram(input, settings);
  }
  input.program.bytes = {};  // only its identity is needed from here on
  input.settled = run.report.output == OutputFate::kNotOpened;
}

void OpenListingAhead(PreparedInput& input) {
  const ProgramNames& names = input.names;
  if (input.settled || input.run.report.output != OutputFate::kWhole || names.output == "-") {
    return;
  }
  try {
    if (names.make_folders) {
      MakeFolders(names.output);  // the folders that its turn would make first
    }
    // Not behind a symbolic link, whose file an earlier listing may be.
    auto listing = std::make_unique<OutputFile>(names.output, input.program,
                                                OutputFile::Kind::kListing, false);
    if (!listing->refusal() && listing->place()) {
      listing->Ready(input.conversion.listing);
      input.output_file = listing->checked_file();
      input.ahead = std::move(listing);
    }
  } catch (const RunTimeFailure&) {
    // A missing folder, an output that fails to open or a link: decided at its turn, as it comes.
  }
}

void DecideListing(PreparedInput& input, const RunSettings& settings, WrittenListings& written,
                   const SettlePlace& settle) {
  const ProgramNames& names = input.names;
  FileRun& run = input.run;
  const Conversion& conversion = input.conversion;
  if (input.ahead) {
    std::unique_ptr<OutputFile> ahead = std::move(input.ahead);
    if (!settle(*ahead->place())) {
      if (ahead->place() == settings.report_place) {
        run.report = ReportOutputRefused(kOutputIsReport);
      } else if (written.Holds(ahead->place())) {
        run.report = ReportOutputRefused(kOutputIsAnotherListing);
        input.output_file.reset();
      } else {
        input.output = std::move(ahead);
      }
      return;
    }
    // An earlier listing of this place was in flight: the output is opened again, after it.
    input.output_file.reset();
  }
  if (names.make_folders) {
    MakeFolders(names.output);
  }
  auto listing = std::make_unique<OutputFile>(names.output, input.program);
  if (const std::optional<std::string_view> refusal = listing->refusal()) {
    run.report = ReportOutputRefused(*refusal);
    return;
  }
  if (listing->place()) {
    settle(*listing->place());
  }
  if (listing->place() && listing->place() == settings.report_place) {
    run.report = ReportOutputRefused(kOutputIsReport);
    return;
  }
  if (written.Holds(listing->place())) {
    run.report = ReportOutputRefused(kOutputIsAnotherListing);
    return;
  }
  if (listing->place()) {
    input.output_file = listing->checked_file();
  }
  switch (run.report.output) {
    case OutputFate::kDeleted:
      listing->Delete();
      break;
    case OutputFate::kPart:
      // The lines before the missing byte, where they replace no file.
      if (listing->KeepPart(conversion.listing)) {
        written.Add(listing->place());
        run.record.output = names.output;
      }
      break;
    case OutputFate::kWhole:
      listing->Ready(conversion.listing);
      input.output = std::move(listing);
      break;
    case OutputFate::kNotOpened:
      break;
  }
}

}  // namespace toktxt
