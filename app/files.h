// The input files: one opener and one loader for programs and texts, over the system's files
// (app/platform/platform.h).
#ifndef TOKTXT_APP_FILES_H_
#define TOKTXT_APP_FILES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/platform.h"
#include "front/run_plan.h"  // InputNames, EndsInAnyCase
#include "toktxt/file_kind.h"

namespace toktxt {

// An input's bytes (a program, or a text listing) and the identity of the file they came from.
struct LoadedInput {
  std::vector<std::uint8_t> bytes;
  FileId id;
  // What the file's bytes are (LoadInput sees them all, also when it keeps only the first),
  // and how many there are: for a regular file, its size.
  FileKind kind = FileKind::kOther;
  FileLook look = FileLook::kUnknown;
  std::uint64_t size = 0;
  bool regular = false;  // a regular file, which a name leads to (not a pipe or a device)
};

// An input opened for reading only, and what it is.
struct OpenedInput {
  InputFile file;
};

// Opens an input, a program or a text, as both are opened: "File not found" where the name's
// folder exists, the failure text of the system's error else, and a folder refused. Throws
// RunTimeFailure.
OpenedInput OpenInput(const InputNames& input);

// Reads the program whole, opened by OpenInput, and tells its kind. Throws RunTimeFailure. A file
// longer than a program can be keeps only its first byte when that is no kind byte of a program
// (or its first bytes tell that it holds none: a JPEG photo, say), so the header test refuses it,
// and the rest is read only as far as needed to tell its kind; a longer program is a failure.
// With `whole_text`, a text longer than a program keeps its bytes up to its end-of-file mark, for
// its listing (toktxt::TextListing).
LoadedInput LoadInput(const InputNames& input, bool whole_text = false);
// The same, of the input that OpenInput opened.
LoadedInput LoadInput(OpenedInput& input, bool whole_text = false);
// The identity of the opened input, without its bytes.
LoadedInput IdentityOf(const OpenedInput& input);

// Whether `name` is an existing regular file that is a BASIC program: its name ends in ".BAS"
// in any case, or its first byte is the kind byte of a tokenized or protected program.
bool IsProgramFile(const std::string& name);

// Whether `name` is an existing regular file whose bytes are all text by the kind test
// (toktxt/file_kind.h): read up to its first byte that no text holds, a text read whole. False
// for an empty file, a program and a file that cannot be read.
bool IsTextFile(const std::string& name);

// Reads from `input` into `bytes` until the end of the file or of `bytes`; returns how many.
// Throws RunTimeFailure when a read fails.
std::size_t ReadFully(InputFile& input, std::span<std::uint8_t> bytes);

// Makes the folders of `path` that are missing, up to the one that holds its last component,
// each with mode 0777 less the umask. Throws RunTimeFailure when one cannot be made.
void MakeFolders(const std::string& path);

}  // namespace toktxt

#endif  // TOKTXT_APP_FILES_H_
