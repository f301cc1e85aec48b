#include "app/files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "format/format.h"
#include "front/failure.h"
#include "front/outcome.h"

namespace toktxt {
namespace {

// A file too long for a program whose first byte is no kind byte is no program at all: only
// that byte is kept, for the header test to refuse. A program that long is a failure.
ProgramFile TooLong(ProgramFile program, std::uint8_t first) {
  if (format::IsProgramKind(first)) {
    throw TooLongProgram();
  }
  program.bytes.assign(1, first);
  return program;
}

ProgramFile ReadProgram(OpenedInput& input) {
  InputFile& file = input.file;
  ProgramFile program = IdentityOf(input);
  std::uint8_t first = 0;
  if (file.regular() && file.size() > format::kLargestProgram &&
      ReadFully(file, std::span(&first, 1)) == 1) {
    return TooLong(std::move(program), first);
  }
  // One read of the whole file, into a buffer one byte larger than the file; a file that grew
  // meanwhile, a pipe or a device may need more, up to one byte past the limit.
  program.bytes.resize(file.regular() ? static_cast<std::size_t>(file.size()) + 1
                                      : format::kLargestProgram + 1);
  std::size_t size = ReadFully(file, program.bytes);
  if (size == program.bytes.size() && size <= format::kLargestProgram) {
    program.bytes.resize(format::kLargestProgram + 1);
    size += ReadFully(file, std::span(program.bytes).subspan(size));
  }
  if (size > format::kLargestProgram) {
    first = program.bytes[0];
    return TooLong(std::move(program), first);
  }
  program.bytes.resize(size);
  return program;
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

OpenedInput OpenInput(const InputName& input) {
  // Opened for reading only: an input is never written. Standard input is a copy of its
  // descriptor, so that standard input itself stays open.
  OpenedInput opened;
  if (!input.standard_input) {
    if (IsReservedName(input.name)) {
      throw RunTimeFailure{kReservedNameText, Step::kOpenInput};
    }
  }
  const int error =
      input.standard_input ? opened.file.OpenStandardInput() : opened.file.Open(input.name);
  if (error != 0) {
    if (error == ENOENT && !input.standard_input && IsFolder(FolderOf(input.name))) {
      throw RunTimeFailure{kFileNotFoundText, Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  if (opened.file.folder()) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  return opened;
}

ProgramFile IdentityOf(const OpenedInput& input) {
  return {{}, input.file.id()};
}

ProgramFile LoadProgram(const InputName& input) {
  OpenedInput opened = OpenInput(input);
  return ReadProgram(opened);
}

bool EndsInAnyCase(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) {
    return false;
  }
  const std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

bool IsProgramFile(const std::string& name) {
  if (!RegularFileId(name)) {
    return false;
  }
  return EndsInAnyCase(name, ".BAS") || BeginsAsProgram(name);
}

void MakeFolders(const std::string& path) {
  // Every separator after the first byte ends a folder's name; the last component is the file.
  const std::string_view separators = PathSeparators();
  for (std::size_t slash = path.find_first_of(separators, 1); slash != std::string::npos;
       slash = path.find_first_of(separators, slash + 1)) {
    if (separators.find(path[slash - 1]) != std::string_view::npos) {
      continue;  // "//": the same folder again
    }
    const std::string folder = path.substr(0, slash);
    if (const int error = MakeFolder(folder); error != 0 && error != EEXIST) {
      throw RunTimeFailure{FailureText(error, FileAction::kCreating), Step::kOpenOutput};
    }
  }
}

}  // namespace toktxt
