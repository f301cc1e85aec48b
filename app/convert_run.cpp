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
void ConvertProgram(Input& input, const RunSettings& settings) {
  const InputNames& names = input.names;
  const LoadedInput& program = *input.read;
  // The JSON report's missing line references come from the same decoding as the listing.
  input.conversion = ConvertInput(program.bytes, settings.options, program.kind,
                                  {.missing_line_references = settings.json_report});
  const Conversion& conversion = input.conversion;
  input.report = ReportConversion(conversion,
                                  {.input = names.input,
                                   .output = names.output,
                                   .found_by_walk = names.found_by_walk,
                                   .kind = program.kind,
                                   .look = program.look},
                                  settings.options);
  TakeConversion(input.record, conversion, settings.options);
  if (settings.json_report && conversion.outcome == Outcome::kConverted) {
    input.record.missing_line_references = std::move(input.conversion.missing_line_references);
  }
}

}  // namespace

void ReadAndConvert(Input& input, const RunSettings& settings,
                    const std::optional<FileId>& report_file) {
  const InputNames& names = input.names;
  OpenedInput opened = OpenInput(names);
  if (report_file && opened.file.id() == *report_file) {
    // An output of the run: what it holds is the run's doing, never a program of it.
    input.read = IdentityOf(opened);
    input.report = ReportOutputRefused(kInputIsReport);
    input.settled = true;
    return;
  }
  input.read = LoadInput(opened, names.text_listing);
  const LoadedInput& program = *input.read;
  input.record.kind = program.kind;
  input.record.bytes = program.size;
  if (names.programs_only && program.kind != FileKind::kProgram &&
      program.kind != FileKind::kProtected) {
    input.report = ReportPassedOver();  // --all-files: a file of another name that is no program
  } else if (names.text_listing && program.kind == FileKind::kText) {
    input.conversion.listing = TextListing(program.bytes, settings.options);
    input.report = ReportTextCopied(names.input, names.output);
  } else {
    ConvertProgram(input, settings);
  }
  input.read->bytes = {};  // only its identity is needed from here on
  input.settled = input.report.output == OutputFate::kNotOpened;
}

void OpenListingAhead(Input& input) {
  const InputNames& names = input.names;
  if (input.settled || input.report.output != OutputFate::kWhole || names.output == "-") {
    return;
  }
  try {
    if (names.make_folders) {
      MakeFolders(names.output);  // the folders that its turn would make first
    }
    // Not behind a symbolic link, whose file an earlier listing may be.
    auto listing =
        std::make_unique<OutputFile>(names.output, *input.read, OutputFile::Kind::kListing, false);
    if (!listing->refusal() && listing->place()) {
      listing->Ready(input.conversion.listing);
      input.output_file = listing->checked_file();
      input.ahead = std::move(listing);
    }
  } catch (const RunTimeFailure&) {
    // A missing folder, an output that fails to open or a link: decided at its turn, as it comes.
  }
}

void DecideListing(Input& input, const RunSettings& settings, const SettlePlace& settle) {
  const InputNames& names = input.names;
  const Conversion& conversion = input.conversion;
  if (input.ahead) {
    std::unique_ptr<OutputFile> ahead = std::move(input.ahead);
    if (!settle(*ahead->place())) {
      if (ahead->place() == settings.report_place) {
        input.report = ReportOutputRefused(kOutputIsReport);
      } else if (input.WrittenHolds(ahead->place())) {
        input.report = ReportOutputRefused(kOutputIsAnotherListing);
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
  auto listing = std::make_unique<OutputFile>(names.output, *input.read);
  if (const std::optional<std::string_view> refusal = listing->refusal()) {
    input.report = ReportOutputRefused(*refusal);
    return;
  }
  if (listing->place()) {
    settle(*listing->place());
  }
  if (listing->place() && listing->place() == settings.report_place) {
    input.report = ReportOutputRefused(kOutputIsReport);
    return;
  }
  if (input.WrittenHolds(listing->place())) {
    input.report = ReportOutputRefused(kOutputIsAnotherListing);
    return;
  }
  if (listing->place()) {
    input.output_file = listing->checked_file();
  }
  switch (input.report.output) {
    case OutputFate::kDeleted:
      listing->Delete();
      break;
    case OutputFate::kPart:
      // The lines before the missing byte, where they replace no file.
      if (listing->KeepPart(conversion.listing)) {
        input.AddWritten(listing->place());
        input.record.output = names.output;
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
