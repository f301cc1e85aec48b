// The run of one text listing tokenized into a program (/T): from its settled names to its
// report.
#ifndef TOKTXT_APP_TOKENIZE_RUN_H_
#define TOKTXT_APP_TOKENIZE_RUN_H_

#include "app/program_run.h"
#include "front/run_plan.h"

namespace toktxt {

// Reads the text whole, tokenizes it and writes the program, whole through a temporary file
// beside it, only where no file of the output's name exists. Fills in `run`, the identity of the
// text as soon as it is read; throws RunTimeFailure when a file step fails.
void TokenizeFile(const ProgramNames& names, const RunSettings& settings, FileRun& run);

}  // namespace toktxt

#endif  // TOKTXT_APP_TOKENIZE_RUN_H_
