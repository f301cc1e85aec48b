// The run of one program listed: from its settled names to its report.
#ifndef TOKTXT_APP_CONVERT_RUN_H_
#define TOKTXT_APP_CONVERT_RUN_H_

#include "app/program_run.h"
#include "app/written_listings.h"
#include "front/run_plan.h"

namespace toktxt {

// Reads the program, converts it and writes what its report says of the listing: whole, the
// part before a missing byte, or nothing. A listing that another program of the run has written
// is not replaced (`written`). Fills in `run`, the identity of the program as soon as it is
// read; throws RunTimeFailure when a file step fails.
void ConvertFile(const ProgramNames& names, const RunSettings& settings, WrittenListings& written,
                 FileRun& run);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONVERT_RUN_H_
