// The run of one text listing tokenized into a program (/T): from its settled names to its
// report.
#ifndef TOKTXT_APP_TOKENIZE_RUN_H_
#define TOKTXT_APP_TOKENIZE_RUN_H_

#include "app/input_run.h"
#include "front/run_plan.h"

namespace toktxt {

// Reads the text whole, tokenizes it and writes the program, whole through a temporary file
// beside it, only where no file of the output's name exists. Fills in the report and the record of
// `input`, and the identity of the text as soon as it is opened; throws RunTimeFailure when a file
// step fails.
void TokenizeText(Input& input, const RunSettings& settings);

}  // namespace toktxt

#endif  // TOKTXT_APP_TOKENIZE_RUN_H_
