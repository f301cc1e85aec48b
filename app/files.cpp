#include "app/files.h"

#include <fcntl.h>

#include <cerrno>

#include "app/failure.h"

namespace toktxt {
namespace {

// Whether the directory part of `name` exists: a missing file, not a missing path.
bool DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
  struct stat status;
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

ProgramFile LoadProgramText(const std::string& name) {
  // Opened for reading only: the program file is never written.
  FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT && DirectoryOf(name)) {
      throw RunTimeFailure{"File not found", Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  struct stat status;
  if (fstat(file.get(), &status) != 0) {
    throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISDIR(status.st_mode)) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  ProgramFile program{{}, status.st_dev, status.st_ino};
  // One read of the whole file, into a buffer one byte larger than the file; a file that grew
  // meanwhile, a pipe or a device may need more, up to one byte past the limit.
  program.bytes.resize(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1
                                               : kLargestProgram + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == program.bytes.size()) {
      if (size > kLargestProgram) {
        break;
      }
      program.bytes.resize(kLargestProgram + 1);
    }
    const ssize_t got = read(file.get(), program.bytes.data() + size, program.bytes.size() - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kReadInput};
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  if (size > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  program.bytes.resize(size);
  return program;
}

std::optional<std::string_view> OutputRefusal(const std::string& name, const ProgramFile& input) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) {
    return std::nullopt;  // a missing output is created; other troubles show when it is opened
  }
  if (status.st_dev == input.device && status.st_ino == input.inode) {
    return "Output file is the input file";
  }
  if (S_ISREG(status.st_mode)) {
    FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::uint8_t first = 0;
    if (file.get() >= 0 && read(file.get(), &first, 1) == 1 && (first == 0xFF || first == 0xFE)) {
      return "Output file is a tokenized program";
    }
  }
  return std::nullopt;
}

namespace {

// Writes all of `bytes`, or throws with what fitted written.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kWriting), Step::kWriteOutput};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

ListingFile::ListingFile(const std::string& name) : name_(name), to_standard_output_(name == "-") {
  if (to_standard_output_) {
    return;
  }
  file_.emplace(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (file_->get() < 0) {
    throw RunTimeFailure{FailureText(errno, FileAction::kCreating), Step::kOpenOutput};
  }
  if (fstat(file_->get(), &status_) != 0) {
    status_ = {};
  }
}

void ListingFile::Write(std::string_view bytes) {
  WriteAll(to_standard_output_ ? STDOUT_FILENO : file_->get(), bytes);
}

void ListingFile::Close() {
  if (file_) {
    if (const int error = file_->Close(); error != 0) {
      throw RunTimeFailure{FailureText(error, FileAction::kWriting), Step::kWriteOutput};
    }
  }
}

void ListingFile::Delete() {
  if (!file_) {
    return;
  }
  file_->Close();
  struct stat now;
  if (S_ISREG(status_.st_mode) && stat(name_.c_str(), &now) == 0 && now.st_dev == status_.st_dev &&
      now.st_ino == status_.st_ino) {
    unlink(name_.c_str());
  }
}

}  // namespace toktxt
