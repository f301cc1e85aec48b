// The standard streams, the key wait and the process on Windows.
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "app/platform/platform.h"
#include "app/platform/win32_interrupts.h"
#include "app/platform/win32_text.h"
#include "front/exit_status.h"

namespace toktxt {
namespace {

HANDLE HandleOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::kOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::kError:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
  return nullptr;
}

bool IsOpen(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Whether the handle is a real console (a window), not a file, a pipe or the null device.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return IsOpen(handle) && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// A word with a wildcard in its last component, that names no file and is no option: "*.BAS",
// "games\*.bas", "C:\old\A?.BAS". A word that starts with "-", or a "/" word with no other
// separator ("/?", "/u:850"), is left to the command line's rules.
bool IsPattern(const std::string& word) {
  const std::size_t last = word.find_last_of("/\\");
  const std::string_view name =
      last == std::string::npos ? std::string_view(word) : std::string_view(word).substr(last + 1);
  if (name.find_first_of("*?") == std::string_view::npos || word.starts_with('-')) {
    return false;
  }
  if (word.starts_with('/') && word.find_first_of("/\\", 1) == std::string::npos) {
    return false;
  }
  return !PathExists(word);
}

// The names that `pattern` matches, with its folder part in front, sorted by their bytes; none
// when it matches nothing (the word then stays as typed, as in a POSIX shell).
std::vector<std::string> Expand(const std::string& pattern) {
  const std::size_t last = pattern.find_last_of("/\\:");
  const std::string folder =
      last == std::string::npos ? std::string() : pattern.substr(0, last + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(folder + Utf8(name));
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

StreamFacts InspectStream(StandardStream stream) {
  const HANDLE handle = HandleOf(stream);
  StreamFacts facts;
  if (IsOpen(handle) && GetFileType(handle) == FILE_TYPE_DISK && IdOf(handle, facts.id)) {
    facts.regular = true;
    facts.first = FirstByteOf(handle);
  }
  return facts;
}

std::optional<FileId> StreamId(StandardStream stream) {
  const HANDLE handle = HandleOf(stream);
  FileId id;
  if (!IsOpen(handle) || GetFileType(handle) != FILE_TYPE_DISK || !IdOf(handle, id)) {
    return std::nullopt;
  }
  return id;
}

bool IsConsole(StandardStream stream) {
  return IsConsoleHandle(HandleOf(stream));
}

int WriteStream(StandardStream stream, std::string_view bytes) {
  const HANDLE handle = HandleOf(stream);
  if (!IsOpen(handle)) {
    return 0;  // a stream the process was started without takes everything, as NUL would
  }
  if (IsConsoleHandle(handle)) {
    // A console window shows UTF-16, whatever its code page: the UTF-8 of names and messages
    // is shown as the characters it stands for.
    const std::wstring wide = Wide(bytes);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
                   0
               ? 0
               : LastErrorNumber();
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (WriteFile(handle, bytes.data(), size, &written, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
        // The reader of the pipe went away ("toktxt GAME.BAS - | more", closed early): the run
        // ends silently with the status SIGPIPE gives it on POSIX.
        EndAsInterrupted(kReaderGone);
      }
      return ErrorNumber(error);
    }
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

void ReadOneKey() {
  Sleep(250);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsoleHandle(input)) {
    return;
  }
  FlushConsoleInputBuffer(input);  // keys typed ahead do not count
  // Key events are read as they come, without echo and without waiting for Enter; the
  // console's mode is left as it is.
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (ReadConsoleInputW(input, &record, 1, &got) == 0 || got == 0) {
      return;
    }
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
      return;
    }
  }
}

void PrepareProcess() {
  // No dialog box for a drive without a disk: the open fails and is reported.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The tool writes through the handles; the C runtime's streams are put in binary mode all the
  // same, so that nothing that uses them turns LF into CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  HandleInterruptions();
}

std::vector<std::thread> StartQuietThreads(unsigned count, const std::function<void()>& serve) {
  // The console's handler runs on a thread of its own: the workers need nothing kept from them.
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(serve);
  }
  return threads;
}

unsigned AvailableProcessors() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

std::size_t OpenFilesLimit() {
  // A process may hold about 16 million handles; a run holds a few hundred at most.
  return std::size_t{1} << 24;
}

std::vector<std::string> CommandWords(int, char**) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return words;
  }
  for (int i = 1; i < count; ++i) {
    std::string word = Utf8(wide[i]);
    if (!IsPattern(word)) {
      words.push_back(std::move(word));
      continue;
    }
    std::vector<std::string> names = Expand(word);
    if (names.empty()) {
      words.push_back(std::move(word));
    }
    for (std::string& name : names) {
      words.push_back(std::move(name));
    }
  }
  LocalFree(wide);
  return words;
}

}  // namespace toktxt
