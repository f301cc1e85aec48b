// The system beneath the tool: what app/ asks of files, names, the console streams, folders and
// the process, in one interface. Each system implements it in files of its own, chosen by the
// build: posix_*.cpp (Linux and other POSIX systems) and win32_*.cpp (Windows). The rules of
// writing an output (app/output_file.h) are the tool's own, written once over OutputSystem's
// steps, which each system implements (posix_output_file.cpp, win32_output_file.cpp). Names are
// UTF-8 throughout; errors are the error numbers of <cerrno>, which Windows' own errors are turned
// into, so that front/failure.h words them the same way everywhere.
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
#include <utility>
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

// The folder part of `path` in the system's terms (FolderPart of front/paths.h), for a missing
// file's message and an output's temporary file: "." for a bare name; on Windows "C:", "C:\"
// and "\\server\share\" stay whole.
std::string FolderOf(const std::string& path);
// Whether anything has the name `path`, a dangling link too.
bool PathExists(const std::string& path);
// Whether `path` is a symbolic link (on Windows any reparse point: a link or a junction).
bool IsSymbolicLink(const std::string& path);
// Whether `path` is a folder (or a link to one).
bool IsFolder(const std::string& path);
// The identity of `path` when it is a regular file (or a link to one).
std::optional<FileId> RegularFileId(const std::string& path);
// Whether a component of `path` names a device in every folder rather than a file
// (IsReservedDeviceName of front/paths.h: CON, NUL, COM1, "nul.txt", "NUL:", "\\.\COM1", ...).
// Never on POSIX.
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
  InputFile(InputFile&& other) noexcept
      : handle_(std::exchange(other.handle_, kClosed)),
        id_(other.id_),
        regular_(other.regular_),
        folder_(other.folder_),
        size_(other.size_) {}
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Opens the file `name`, or a copy of standard input. Returns 0, or the error number.
  int Open(const std::string& name);
  int OpenStandardInput();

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

// ---- Output files: the system's steps, which app/output_file.cpp puts together

// What the first byte of a regular file tells of it.
enum class FirstByte {
  kNone,        // not a regular file, or an empty one
  kProgram,     // the kind byte of a tokenized or protected program
  kOther,       // any other byte
  kUnreadable,  // the file holds bytes that cannot be read (open for writing only): it may be
                // a program
};

// A file that output is written to (an existing output, or a temporary file), closed when the
// object goes.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile() { Close(); }

  bool is_open() const { return handle_ != kClosed; }
  // Writes all of `bytes`: 0, or the error number with `done` bytes written.
  int Write(std::string_view bytes, std::size_t& done);
  // Reads up to `bytes.size()` bytes at `offset`; returns how many (0 at the end), or -1.
  std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<char> bytes);
  // Cuts the file to `size` bytes: 0, or the error number.
  int Truncate(std::uint64_t size);
  // Closes the file: 0, or the error of a write that the system refused only now.
  int Close();

 private:
  friend class OutputSystem;
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
};

// What an existing output is, looked at through the file opened.
struct ExistingOutput {
  FileId id;
  bool regular = false;    // a regular file; else a device, a pipe or a terminal
  std::uint64_t size = 0;  // of a regular file, when looked at
  FirstByte first = FirstByte::kNone;
  // The error of opening it for writing, when it could be opened for reading only; else 0.
  int write_error = 0;
  // The file was made by the open: the missing file that a symbolic link names.
  bool created = false;
};

// A folder held open for the outputs that go into it (each system's own).
struct HeldFolder;

// The steps of one output in its folder: the existing output opened and looked at, a temporary
// file made beside it (unnamed where the system offers that, else named and registered for
// removal by an interruption), and the temporary file put under the output's name, never over
// a file other than the one looked at.
class OutputSystem {
 public:
  OutputSystem() = default;
  OutputSystem(const OutputSystem&) = delete;
  OutputSystem& operator=(const OutputSystem&) = delete;
  // The temporary file, if any is left, goes.
  ~OutputSystem() { RemoveTemporary(); }

  // Opens the output `name` as it is, without making or emptying it (but for the missing file
  // that a symbolic link names, made as a plain open makes it): a regular file for reading (and
  // for writing where allowed), anything else for writing only. ENOENT when nothing has the
  // name; the error number of another failure; 0. Without `follow_link`, a symbolic link at the
  // name is ELOOP and nothing is opened or made.
  int OpenExisting(const std::string& name, WritableFile& file, ExistingOutput& facts,
                   bool follow_link = true);
  // Opens the folder that the output `name` goes into (behind a symbolic link at the name, the
  // folder of the file it names), and keeps the output's name in it. 0, or the error number. The
  // folder of the last output of the thread is taken again, without a new look, when `name` lies
  // in the folder of that output's name too.
  int OpenFolder(const std::string& name, bool behind_link);
  // The folder's identity and the output's name in it, as the system compares names.
  FileId folder_id() const { return folder_id_; }
  const std::string& name_in_folder() const { return name_in_folder_; }

  // Makes a new, empty temporary file in the folder, to write through temporary(): for a new
  // name an unnamed file where the system offers one, which nothing has to remove; with
  // `like_existing` a named one, with the permission bits (and, where it may, the owner) of the
  // existing output that OpenExisting opened. 0, or the error number.
  int CreateTemporary(bool like_existing);
  WritableFile& temporary() { return temporary_file_; }
  bool has_temporary() const { return temporary_exists_; }
  // The temporary file, closed, under the output's name while no file has it: 0, EEXIST when
  // a file has the name, or the error number (of the close too: a write refused late). Unless
  // it was put there, the temporary file stays, for RemoveTemporary.
  int PutUnderFreeName();
  // The temporary file, closed, in place of `replaced`, the file that the name led to when it
  // was looked at: 0; EEXIST when the name now leads to another file, which is then left as it
  // is; or the error number. A name that leads to none is free, as for PutUnderFreeName.
  int PutInPlaceOf(const FileId& replaced);
  // The temporary file goes, if there is one: closed, and its name removed.
  void RemoveTemporary();
  // Whether the output's name leads to `file` now; and the name removed (the file that this run
  // made behind a link) when it does.
  bool NameLeadsTo(const FileId& file) const;
  void RemoveNameOf(const FileId& file);

 private:
  std::shared_ptr<HeldFolder> folder_;  // on POSIX, a descriptor of the folder
  FileId folder_id_;
  std::string path_;  // the output's path as given, on Windows
  std::string name_in_folder_;
  WritableFile temporary_file_;
  std::string temporary_name_;  // empty for an unnamed temporary file
  bool temporary_exists_ = false;
  int removal_ = -1;  // the registration of the temporary file for removal by an interruption
  // What the existing output was opened as: its permission bits, owner and group on POSIX.
  std::uint32_t mode_ = 0;
  std::uint32_t owner_ = 0;
  std::uint32_t group_ = 0;
};

// Whether a folder's answer to a new file, `error`, means that it takes no new file at all
// (access refused, a file system mounted read-only), where writing an existing file in place
// is all that is left; any other error (no descriptor left, a full disk, a device fault) is a
// failure.
bool RefusesNewFiles(int error);

// ---- The standard streams

enum class StandardStream { kInput, kOutput, kError };

// What a standard stream is, looked at once.
struct StreamFacts {
  bool regular = false;                // a regular file
  FirstByte first = FirstByte::kNone;  // of a regular file
  FileId id;                           // of a regular file
};
StreamFacts InspectStream(StandardStream stream);
// The identity of whatever the stream is (a file, a pipe, a device), when it has one.
std::optional<FileId> StreamId(StandardStream stream);
// Whether the stream is an interactive console (a terminal; on Windows a real console window).
bool IsConsole(StandardStream stream);
// Writes all of `bytes` to standard output or standard error. Returns 0, or the error number
// when the stream took no more (full, a device fault). A stream that the process
// was started without takes everything, as the null device does (on POSIX PrepareProcess opens
// the null device on it). A pipe whose reader went away ends the run: by SIGPIPE on POSIX, and on
// Windows as an interruption does, with the same status (kReaderGone of front/exit_status.h).
int WriteStream(StandardStream stream, std::string_view bytes);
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
};

// ---- The process

// Readies the process before anything else: standard streams that are closed are opened on the
// null device, so that no file opened later is taken for one; the interruptions that end a run
// are handled (app/platform/*_interrupts.*); on POSIX the limit of open files is raised as far as
// the system lets the process raise it (OpenFilesLimit); on Windows the standard streams are put
// in binary mode, so that no CR is added before a LF.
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
// How many files (descriptors, handles, folders) the process may hold open at once: on POSIX the
// soft limit of RLIMIT_NOFILE (ulimit -n), which PrepareProcess raises to the hard limit where it
// may; on Windows, whose handles have no such limit, a number larger than any run holds.
std::size_t OpenFilesLimit();

// The words of the command line after the program's name, as UTF-8. On Windows they come from
// the UTF-16 command line, split as the C runtime splits it, and a word with * or ? that names
// no file is replaced by the names it matches, sorted, as a POSIX shell does.
std::vector<std::string> CommandWords(int argc, char** argv);

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_PLATFORM_H_
