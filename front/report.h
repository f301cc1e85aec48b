// The console lines of one program's run that tell what its conversion found: the same for the
// tool and for every other front end that speaks in the tool's words (the page in the browser).
// Each line is given without its CR LF.
#ifndef TOKTXT_FRONT_REPORT_H_
#define TOKTXT_FRONT_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {

// Why an output is not written; each ends that program's run, without a failure report.
inline constexpr std::string_view kOutputIsInput = "Output file is the input file";
inline constexpr std::string_view kOutputIsProgram = "Output file is a tokenized program";
inline constexpr std::string_view kOutputIsAnotherListing =
    "Output file is the listing of another program";
inline constexpr std::string_view kOutputIsTerminal = "Output is a terminal";
inline constexpr std::string_view kOutputIsReport = "Output file is the JSON report";
inline constexpr std::string_view kFileExists = "File already exists";
// Why an input of a batch run is not read: it is the file the run's JSON report goes to (a link
// to it, or found by -r), an output of the run. It ends that input's run as the refusals above.
inline constexpr std::string_view kInputIsReport = "Input file is the JSON report";

// Why a run that asks for code page `code_page` (/U:nnn) does not start: no character map of it is
// known ("Unknown code page: 999").
std::string UnknownCodePageRefusal(std::string_view code_page);

// The refusal of a protected program or of a file that is no tokenized program; empty for any
// other outcome.
std::vector<std::string> HeaderRefusal(Outcome outcome);

// "Error in file" and the position of the refused token, and the advice to try /F when the file
// shows a CR LF transfer that /F was not asked to undo.
std::vector<std::string> RefusedTokenReport(const Conversion& conversion, bool fix_mode);

// The closing report ("GAME.BAS converted into GAME.ASC") first, then the damage warning and the
// report of unknown tokens where they apply, each after an empty line.
std::vector<std::string> ClosingReport(std::string_view input_name, std::string_view output_name,
                                       const Conversion& conversion, bool fix_mode);

// The closing report of a text copied as its listing ("CD/README.BAS copied into OUT/README.ASC").
std::vector<std::string> CopiedReport(std::string_view input_name, std::string_view output_name);

// The closing report of a tokenized text ("GAME.ASC tokenized into GAME.BAS") first, then, each
// after an empty line, that the text was read as UTF-8 for its byte order mark and how many bytes
// after its end-of-file mark were ignored, where they apply.
std::vector<std::string> TokenizedReport(std::string_view input_name, std::string_view output_name,
                                         const Tokenization& tokenization);

// Why an output was not put in place: a file has its name, or took the place of the file that
// was checked ("File already exists: GAME.BAS").
std::string FileExistsReport(std::string_view output_name);

// Why a text was not tokenized ("Syntax error"), and its text line ("Line: 3"); empty for a
// tokenized text.
std::vector<std::string> TokenizeStopReport(const Tokenization& tokenization);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_REPORT_H_
