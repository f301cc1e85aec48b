// The run of one text listing tokenized into a program (/T): from its settled names to the
// report lines.
#ifndef TOKTXT_APP_TOKENIZE_RUN_H_
#define TOKTXT_APP_TOKENIZE_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "toktxt/tokenize.h"

namespace toktxt {

struct TokenizeNames {
  std::string input;            // as typed
  std::string output;           // "-": standard output
  bool standard_input = false;  // read from standard input
};

struct TokenizeReport {
  bool tokenized = false;
  // The closing report ("GAME.ASC tokenized into GAME.BAS"), or why nothing was written.
  std::vector<std::string> lines;
  // The text file that was read, which no message may go into.
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the text whole, tokenizes it and writes the program, whole through a temporary file
// beside it, only where no file of the output's name exists. Throws RunTimeFailure when a file
// step fails.
TokenizeReport TokenizeFile(const TokenizeNames& names, const TokenizeOptions& options);

}  // namespace toktxt

#endif  // TOKTXT_APP_TOKENIZE_RUN_H_
