#include "app/files.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include "format/format.h"
#include "front/failure.h"
#include "front/outcome.h"
#include "front/paths.h"

namespace toktxt {
namespace {

// A file longer than a program can be. One whose first byte is a program's is a program too long,
// a failure, unless its first bytes tell another kind (a JPEG photo, say); any other is no
// program at all: only its first byte is kept, for the header test to refuse, or with
// `whole_text` all of a text's bytes up to its end-of-file mark. `start` holds the bytes read so
// far; the rest is read, a piece at a time, while its kind may still change.
LoadedInput TooLong(LoadedInput loaded, InputFile& file, std::vector<std::uint8_t> start,
                    std::uint64_t file_size, bool whole_text) {
  KindTest kind;
  kind.Add(start);
  std::uint64_t size = start.size();
  std::vector<std::uint8_t> kept;
  if (whole_text) {
    kept = start;
  }
  constexpr std::size_t kPiece = 1 << 16;
  for (std::vector<std::uint8_t> piece; !kind.settled();) {
    piece.resize(kPiece);
    const std::size_t got = ReadFully(file, piece);
    if (got == 0) {
      break;
    }
    kind.Add(std::span(piece).first(got));
    size += got;
    if (whole_text && kind.text() && kept.size() < kind.text_size()) {
      const std::size_t more =
          static_cast<std::size_t>(std::min<std::uint64_t>(got, kind.text_size() - kept.size()));
      kept.insert(kept.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(more));
    }
  }
  loaded.kind = kind.kind();
  loaded.look = kind.look();
  if (format::IsProgramKind(start[0]) && loaded.kind == FileKind::kOther) {
    throw TooLongProgram();
  }
  loaded.size = std::max(size, file_size);
  if (whole_text && loaded.kind == FileKind::kText) {
    loaded.bytes = std::move(kept);
  } else {
    loaded.bytes.assign(1, start[0]);
  }
  return loaded;
}

LoadedInput ReadProgram(OpenedInput& input, bool whole_text) {
  InputFile& file = input.file;
  LoadedInput loaded = IdentityOf(input);
  const std::uint64_t file_size = file.regular() ? file.size() : 0;
  if (file_size > format::kLargestProgram) {
    std::vector<std::uint8_t> start(4);  // enough for a look
    start.resize(ReadFully(file, start));
    if (!start.empty()) {
      return TooLong(std::move(loaded), file, std::move(start), file_size, whole_text);
    }
  }
  // One read of the whole file as it was when opened, no read more to find its end; a file that
  // shows no size (as some kernel files do), a pipe or a device is read up to one byte past the
  // limit.
  const bool sized = file.regular() && file_size > 0;
  loaded.bytes.resize(sized ? static_cast<std::size_t>(file_size) : format::kLargestProgram + 1);
  std::size_t size = ReadFully(file, loaded.bytes);
  if (size > format::kLargestProgram) {
    std::vector<std::uint8_t> start = std::move(loaded.bytes);
    start.resize(size);
    return TooLong(std::move(loaded), file, std::move(start), file_size, whole_text);
  }
  loaded.bytes.resize(size);
  KindTest kind;
  kind.Add(loaded.bytes);
  loaded.kind = kind.kind();
  loaded.look = kind.look();
  loaded.size = size;
  return loaded;
}

}  // namespace

std::size_t ReadFully(InputFile& input, std::span<std::uint8_t> bytes) {
  std::size_t size = 0;
  while (size < bytes.size()) {
    int error = 0;
    const std::ptrdiff_t got = input.Read(bytes.subspan(size), error);
    if (got < 0) {
      throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kReadInput};
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  return size;
}

OpenedInput OpenInput(const InputNames& names) {
  // Opened for reading only: an input is never written. Standard input is a copy of its
  // descriptor, so that standard input itself stays open.
  OpenedInput opened;
  if (!names.standard_input) {
    if (IsReservedName(names.input)) {
      throw RunTimeFailure{kReservedNameText, Step::kOpenInput};
    }
  }
  const int error =
      names.standard_input ? opened.file.OpenStandardInput() : opened.file.Open(names.input);
  if (error != 0) {
    if (error == ENOENT && !names.standard_input && IsFolder(FolderOf(names.input))) {
      throw RunTimeFailure{kFileNotFoundText, Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  if (opened.file.folder()) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  return opened;
}

LoadedInput IdentityOf(const OpenedInput& input) {
  LoadedInput loaded;
  loaded.id = input.file.id();
  loaded.regular = input.file.regular();
  return loaded;
}

LoadedInput LoadInput(const InputNames& names, bool whole_text) {
  OpenedInput opened = OpenInput(names);
  return ReadProgram(opened, whole_text);
}

LoadedInput LoadInput(OpenedInput& input, bool whole_text) {
  return ReadProgram(input, whole_text);
}

bool IsProgramFile(const std::string& name) {
  if (!RegularFileId(name)) {
    return false;
  }
  return EndsInAnyCase(name, ".BAS") || BeginsAsProgram(name);
}

bool IsTextFile(const std::string& name) {
  InputFile file;
  // Only a regular file is opened: a pipe named here would wait for a writer.
  if (!RegularFileId(name) || file.Open(name) != 0 || !file.regular()) {
    return false;
  }
  KindTest kind;
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    int error = 0;
    const std::ptrdiff_t got = file.Read(piece, error);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return kind.kind() == FileKind::kText;
    }
    kind.Add(std::span(piece).first(static_cast<std::size_t>(got)));
    if (kind.kind() != FileKind::kText) {
      return false;  // a kind byte, or a byte that no text holds: settled
    }
  }
}

void MakeFolders(const std::string& path) {
  if (IsReservedName(path)) {
    return;  // a device's name on the way: the output is refused, and no folder made
  }
  // The folder that holds the last component there already: every folder on the way is too. It
  // is looked up, which many threads do at once, where mkdir would lock each parent folder.
  // The folder this thread found or made last is taken as there still: the outputs of a batch
  // run come a folder at a time.
  thread_local std::string last_found;
  const PathRules& rules = SystemPaths();
  const std::size_t root = RootLength(path, rules);
  const std::size_t last = path.find_last_of(rules.separators);
  if (last == std::string::npos || last < root ||
      std::string_view(path).substr(0, last) == last_found) {
    return;
  }
  if (IsFolder(path.substr(0, last))) {
    last_found = path.substr(0, last);
    return;
  }
  // Every separator after the root ends a folder's name; the last component is the file.
  for (std::size_t slash = path.find_first_of(rules.separators, root); slash != std::string::npos;
       slash = path.find_first_of(rules.separators, slash + 1)) {
    if (slash == root || rules.separators.find(path[slash - 1]) != std::string_view::npos) {
      continue;  // "//": the same folder again
    }
    const std::string folder = path.substr(0, slash);
    if (const int error = MakeFolder(folder); error != 0 && error != EEXIST) {
      throw RunTimeFailure{FailureText(error, FileAction::kCreating), Step::kOpenOutput};
    }
  }
  last_found = path.substr(0, last);
}

}  // namespace toktxt
