// The run of one program listed: from its settled names to its report, in two steps, so that
// programs can be read and converted side by side and their listings still written in order.
#ifndef TOKTXT_APP_CONVERT_RUN_H_
#define TOKTXT_APP_CONVERT_RUN_H_

#include <optional>

#include "app/input_run.h"
#include "app/platform/platform.h"
#include "app/written_listings.h"

namespace toktxt {

// Reads the program and converts it: fills in the report, the record and the conversion of
// `input`, and the identity of the program as soon as it is opened. The file `report_file` is
// refused once opened, without a read. A text found by the walk with -d gets its listing
// (toktxt::TextListing) in place of a conversion; a file of another name that --all-files found
// is passed over unless it is a program. Changes no file; throws RunTimeFailure when reading
// fails.
void ReadAndConvert(Input& input, const RunSettings& settings,
                    const std::optional<FileId>& report_file);

// Opens the output of a whole listing and makes it ready (OutputFile::Ready), into `input.ahead`,
// ahead of the input's turn, after making the output's folders (-d) as its turn would: only where
// its name is no symbolic link (whose missing file the opening would create), and nothing is kept
// when the opening fails or refuses the output: the output is then decided at its turn. Never
// throws.
void OpenListingAhead(Input& input);

// Decides what the report says of the listing: the part before a missing byte written, or the
// listing deleted, at once; for a whole listing the output checked (the one opened ahead, where
// no earlier listing of its place was in flight) and left in `input.output` for WriteInput. A
// listing that another program of the run has written is not replaced
// (`input.written`, asked after `settle`). Throws RunTimeFailure when a file step fails.
void DecideListing(Input& input, const RunSettings& settings, const SettlePlace& settle);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONVERT_RUN_H_
