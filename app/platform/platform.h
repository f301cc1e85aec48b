// The system beneath the tool: what app/ asks of files, names, the console streams, folders and
// the process, in one interface. Each system implements it in files of its own, chosen by the
// build: posix_*.cpp (Linux and other POSIX systems) and win32_*.cpp (Windows). OutputFile
// (app/output_file.h), the atomic replacement of a file, has one implementation for each system
// too. Names are UTF-8 throughout; errors are the error numbers of <cerrno>, which Windows' own
// errors are turned into, so that front/failure.h words them the same way everywhere.
#ifndef TOKTXT_APP_PLATFORM_PLATFORM_H_
#define TOKTXT_APP_PLATFORM_PLATFORM_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace toktxt {

// Which file an open file or a name is: device and inode on POSIX, volume serial number and file
// index on Windows. Two names of one file (links) have one identity.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  auto operator<=>(const FileId&) const = default;
};

// ---- Names

// The characters that part the folders of a path: "/" on POSIX, "/" and "\" on Windows.
std::string_view PathSeparators();
// The folder part of `path`, for a missing file's message: "." for a bare name. On Windows "C:"
// and "\\server\share" stay whole.
std::string FolderOf(const std::string& path);
// Whether anything has the name `path`, a dangling link too.
bool PathExists(const std::string& path);
// Whether `path` is a symbolic link (on Windows any reparse point: a link or a junction).
bool IsSymbolicLink(const std::string& path);
// Whether `path` is a folder (or a link to one).
bool IsFolder(const std::string& path);
// The identity of `path` when it is a regular file (or a link to one).
std::optional<FileId> RegularFileId(const std::string& path);
// Whether the last component of `path` names a device in every folder rather than a file:
// Windows reserves CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9, with any extension. Never on
// POSIX.
bool IsReservedName(const std::string& path);
// Makes the folder `path` (mode 0777 less the umask on POSIX). Returns 0, or the error number;
// EEXIST when something has the name already.
int MakeFolder(const std::string& path);

// ---- An input, opened for reading only

// An input file open for reading only, closed on every way out.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Opens the file `name`, or a copy of standard input. Returns 0, or the error number.
  int Open(const std::string& name);
  int OpenStandardInput();
  bool is_open() const { return handle_ != kClosed; }

  // What the open file is.
  FileId id() const { return id_; }
  bool regular() const { return regular_; }
  bool folder() const { return folder_; }
  std::uint64_t size() const { return size_; }  // of a regular file

  // Reads up to `bytes.size()` bytes; returns how many (0 at the end), or -1 with `error` set.
  std::ptrdiff_t Read(std::span<std::uint8_t> bytes, int& error);

 private:
  static constexpr std::intptr_t kClosed = -1;
  // Fills in what the open file is; returns 0, or the error number.
  int Inspect();

  std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
  FileId id_;
  bool regular_ = false;
  bool folder_ = false;
  std::uint64_t size_ = 0;
};

// Whether the regular file `name` (not a folder, device or pipe) begins with the kind byte of
// a tokenized or protected program.
bool BeginsAsProgram(const std::string& name);

// ---- The standard streams

enum class StandardStream { kInput, kOutput, kError };

// What a standard stream is, looked at once.
struct StreamFacts {
  bool regular = false;        // a regular file
  bool holds_program = false;  // a regular file whose first byte is a program's kind byte
  FileId id;                   // of a regular file
};
StreamFacts InspectStream(StandardStream stream);
// The identity of whatever the stream is (a file, a pipe, a device), when it has one.
std::optional<FileId> StreamId(StandardStream stream);
// Whether the stream is an interactive console (a terminal; on Windows a real console window).
bool IsConsole(StandardStream stream);
// Writes all of `bytes` to standard output or standard error. False when the stream took no
// more (full, or a pipe without a reader): nowhere left to report to. A stream that the process
// was started without takes everything, as the null device does (on POSIX PrepareProcess opens
// the null device on it).
bool WriteStream(StandardStream stream, std::string_view bytes);
// The key wait on the console of standard input: a short pause, keys typed ahead thrown away,
// one key read without echo, the console's settings restored afterwards (also when the run is
// interrupted meanwhile, which then ends as the interruption does).
void ReadOneKey();

// ---- Folders, for the walk of a tree

// What ReadEntries hands on of each entry of a folder: its name and whether it is a folder (else a
// regular file; other kinds, links and devices, are left out). The name lasts for the call only.
using TakeEntry = std::function<void(std::string_view name, bool folder)>;

// A folder open for reading its entries.
class OpenFolder {
 public:
  // Opens the folder `path`, following it if it is a link. Null with `error` set on failure.
  static std::unique_ptr<OpenFolder> Open(const std::string& path, int& error);
  virtual ~OpenFolder() = default;

  // Opens the folder `name` in this one, never through a link put in its place (ELOOP or
  // ENOTDIR then). Null with `error` set on failure.
  virtual std::unique_ptr<OpenFolder> OpenBelow(const std::string& name, int& error) = 0;
  // Hands every entry but "." and ".." to `take`, one at a time in the system's order, keeping
  // none; 0, or the error number of a failed read.
  virtual int ReadEntries(const TakeEntry& take) = 0;
  virtual FileId id() const = 0;
  // Closes the folder, which is then not read again; its identity stays.
  virtual void Close() = 0;
};

// ---- The JSON report

// The file the JSON report goes to, written a line at a time: standard output, or a file opened
// for writing (made when missing, emptied only by Empty). Closed when the object goes, but for
// standard output.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  void UseStandardOutput();
  // Returns 0, or the error number.
  int Open(const std::string& name);
  // The identity of the open file when it is a regular file, and whether it holds a program
  // (its first byte is a program's kind byte).
  std::optional<FileId> RegularId() const;
  bool HoldsProgram() const;
  // Empties a regular file; returns 0, or the error number.
  int Empty();
  // Writes all of `bytes`, in one write where the system takes it whole, so that a reader sees
  // whole lines. False when the file took no more.
  bool Write(std::string_view bytes);

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
  bool standard_output_ = false;
};

// ---- The process

// Readies the process before anything else: standard streams that are closed are opened on the
// null device, so that no file opened later is taken for one; the interruptions that end a run
// are handled (app/platform/*_interrupts.*); on Windows the standard streams are put in binary
// mode, so that no CR is added before a LF.
void PrepareProcess();
// Installs the handler of the interruptions that end a run (signals; on Windows the console's
// control events) now, before threads that make temporary files start; PrepareProcess does it on
// Windows, and on POSIX the first temporary file does.
void HandleInterruptions();
// How many temporary files may be registered for removal at once, by the threads of a batch run.
inline constexpr unsigned kTemporaryFilesAtOnce = 256;
// Starts `count` threads that run `serve`, with the interruptions that end a run kept from them
// (on POSIX they start with the ending signals blocked, so that the thread that writes the files
// handles them; on Windows the console's handler runs on a thread of its own anyway).
std::vector<std::thread> StartQuietThreads(unsigned count, const std::function<void()>& serve);
// The processors the process may run on, at least 1.
unsigned AvailableProcessors();

// The words of the command line after the program's name, as UTF-8. On Windows they come from
// the UTF-16 command line, split as the C runtime splits it, and a word with * or ? that names
// no file is replaced by the names it matches, sorted, as a POSIX shell does.
std::vector<std::string> CommandWords(int argc, char** argv);

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_PLATFORM_H_
