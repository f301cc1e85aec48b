// The JSON report of a run (--json): JSON Lines, one object a line, for programs that read what
// the tool did (indexers, archive pipelines) instead of its console text.
//
// One object for each file of the run, in the order of the run, then one closing object with the
// counts of the summary line. Every object has "type" first: "file" or "summary". The keys of a
// "file" object, always all of them and in this order:
//
//   path                     the file's name as typed or as found by the walk (a text, below)
//   kind                     "program", "protected", "text", "quickbasic", "bsave", "jpeg",
//                            "wordperfect", "utf16", "other"; null when the file could not
//                            be read
//   outcome                  "converted", "not converted", "passed over", "copied" (a text
//                            found by -r, its listing written into the -d folder)
//   output                   the file written (a text, below; "-" for standard output), or null
//   messages                 the console lines of the file, without its name in front (texts)
//   damaged                  converted, with the warning "ATTENTION: File is corrupt"
//   repaired                 converted with /F, which dropped CR bytes
//   deciphered               a protected program converted with /P
//   unknown_tokens           the number of unknown keyword tokens left out
//   first_unknown_position   the 1-based position of the first one, or null
//   missing_line_references  the line numbers referred to that the program lacks, ascending
//   lines                    the line records decoded (/T: the program lines written)
//   bytes                    the bytes read from the file
//   bytes_after_end_mark     /T: the bytes behind the text's first 0x1A, ignored; else 0
//
// The "summary" object: converted, repaired, deciphered, damaged, with_unknown_tokens,
// passed_over, not_converted, copied, the counts of the summary line.
//
// A text (a path, an output name, a message line) is a JSON string when its bytes are valid
// UTF-8, and else the object {"bytes": "..."} holding them in base64 (RFC 4648, with padding),
// so that no byte of a name is lost. The schema is doc/toktxt-report.schema.json.
#ifndef TOKTXT_FRONT_JSON_REPORT_H_
#define TOKTXT_FRONT_JSON_REPORT_H_

#include <string>
#include <string_view>

#include "front/file_report.h"

namespace toktxt {

// Whether `bytes` are valid UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// `bytes` as a JSON value by the rule above: a string, or {"bytes": base64}.
std::string JsonText(std::string_view bytes);

// The object of one file, and the closing object, each without its line end.
std::string JsonFileObject(const FileRecord& record);
std::string JsonSummaryObject(const RunSummary& summary);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_JSON_REPORT_H_
