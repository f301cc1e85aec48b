#include "app/convert_run.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/files.h"
#include "app/output_file.h"
#include "front/report.h"
#include "toktxt/annotate.h"

namespace toktxt {

void ReadAndConvert(PreparedInput& input, const RunSettings& settings) {
  const ProgramNames& names = input.names;
  FileRun& run = input.run;
  input.program = LoadProgram({names.input, names.standard_input});
  const ProgramFile& program = input.program;
  run.device = program.device;
  run.inode = program.inode;
  run.record.kind = program.kind;
  run.record.bytes = program.size;
  input.conversion = Convert(program.bytes, settings.options);
  const Conversion& conversion = input.conversion;
  run.report = ReportConversion(
      conversion, {names.input, names.output, names.found_by_walk, {}, program.kind, program.look},
      settings.options);
  TakeConversion(run.record, conversion, settings.options);
  if (settings.json_report && conversion.outcome == Outcome::kConverted) {
    run.record.missing_line_references = MissingLineReferences(program.bytes, settings.options);
  }
  input.program.bytes = {};  // only its identity is needed from here on
  input.settled = run.report.output == OutputFate::kNotOpened;
}

void WriteListing(PreparedInput& input, WrittenListings& written) {
  const ProgramNames& names = input.names;
  FileRun& run = input.run;
  const Conversion& conversion = input.conversion;
  if (names.make_folders) {
    MakeFolders(names.output);
  }
  OutputFile listing(names.output, input.program);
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
        run.record.output = names.output;
      }
      break;
    case OutputFate::kWhole:
      listing.WriteWhole(conversion.listing);  // left as it is when it holds this listing already
      written.Add(listing.place());
      run.record.output = names.output;
      break;
    case OutputFate::kNotOpened:
      break;
  }
}

}  // namespace toktxt
