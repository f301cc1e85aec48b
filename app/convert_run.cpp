#include "app/convert_run.h"

#include <optional>
#include <string_view>

#include "app/files.h"
#include "app/output_file.h"
#include "front/report.h"

namespace toktxt {

void ConvertFile(const ProgramNames& names, const RunSettings& settings, WrittenListings& written,
                 FileRun& run) {
  const ProgramFile program = LoadProgram({names.input, names.standard_input});
  run.device = program.device;
  run.inode = program.inode;
  const Conversion conversion = Convert(program.bytes, settings.options);
  run.report = ReportConversion(
      conversion,
      {.input = names.input, .output = names.output, .found_by_walk = names.found_by_walk},
      settings.options);
  if (run.report.output == OutputFate::kNotOpened) {
    return;
  }

  if (names.make_folders) {
    MakeFolders(names.output);
  }
  OutputFile listing(names.output, program);
  if (const std::optional<std::string_view> refusal = listing.refusal()) {
    run.report = ReportOutputRefused(*refusal);
    return;
  }
  if (written.Holds(listing.place())) {
    run.report = ReportOutputRefused(kOutputIsAnotherListing);
    return;
  }
  switch (run.report.output) {
    case OutputFate::kDeleted:
      listing.Delete();
      break;
    case OutputFate::kPart:
      // The lines before the missing byte, where they replace no file.
      if (listing.KeepPart(conversion.listing)) {
        written.Add(listing.place());
      }
      break;
    case OutputFate::kWhole:
      listing.WriteWhole(conversion.listing);  // left as it is when it holds this listing already
      written.Add(listing.place());
      break;
    case OutputFate::kNotOpened:
      break;
  }
}

}  // namespace toktxt
