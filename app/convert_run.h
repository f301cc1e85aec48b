// The run of one program listed: from its settled names to its report, in two steps, so that
// programs can be read and converted side by side and their listings still written in order.
#ifndef TOKTXT_APP_CONVERT_RUN_H_
#define TOKTXT_APP_CONVERT_RUN_H_

#include "app/program_run.h"
#include "app/written_listings.h"

namespace toktxt {

// Reads the program and converts it: fills in the report, the record and the conversion of
// `input`, and the identity of the program as soon as it is read. Changes no file; throws
// RunTimeFailure when reading fails.
void ReadAndConvert(PreparedInput& input, const RunSettings& settings);

// Writes what the report says of the listing: whole, the part before a missing byte, or nothing.
// A listing that another program of the run has written is not replaced (`written`). Throws
// RunTimeFailure when a file step fails.
void WriteListing(PreparedInput& input, WrittenListings& written);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONVERT_RUN_H_
