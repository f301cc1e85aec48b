// Runs a program on Windows for the tests: its command line quoted as the C runtime splits it,
// standard input from a file (the null device for "/dev/null"), standard output and standard
// error into files, in a given folder, made again when wine itself failed to start it. The POSIX
// tests do the same with fork and execv.
#ifndef TOKTXT_TESTS_WIN32_PROCESS_H_
#define TOKTXT_TESTS_WIN32_PROCESS_H_

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toktxt::tests {

inline std::wstring WideText(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// One word of a command line, quoted so that CommandLineToArgvW gives it back as it is.
inline std::wstring QuotedWord(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    return word;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

inline HANDLE InheritedFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a start that failed with `error` (GetLastError of CreateProcessW), at its `attempt`th
// retry, is tried again: under wine only, and only the failure that wine itself makes now and
// then under load, ERROR_INTERNAL_ERROR (wine's STATUS_INTERNAL_ERROR for a new process that
// ended before its program began), at most twice. Each retry is said on standard output
// ("win32_process: retry N of 2 ...") for CI to count.
inline bool RetryStartInWine(DWORD error, int attempt, const std::string& tool) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (error != ERROR_INTERNAL_ERROR || attempt >= 2 || ntdll == nullptr ||
      GetProcAddress(ntdll, "wine_get_version") == nullptr) {
    return false;
  }
  std::printf(
      "win32_process: retry %d of 2 of the start of %s: CreateProcessW failed inside "
      "wine (error %lu)\n",
      attempt + 1, tool.c_str(), static_cast<unsigned long>(error));
  std::fflush(stdout);
  return true;
}

// Starts `tool` with `args`; `flags` are CreateProcessW's (CREATE_NEW_PROCESS_GROUP, say).
// Returns the process information, with hProcess null when it could not start. An empty
// `out_path` or `err_path` leaves that stream closed; with `append`, both streams are appended
// to existing files (as cmd.exe's ">>" opens them) instead of files made anew. A start that wine
// failed is made again on the streams as they were (RetryStartInWine).
inline PROCESS_INFORMATION StartProcess(
    const std::string& tool, const std::vector<std::string>& args, const std::filesystem::path& dir,
    const std::string& stdin_path, const std::filesystem::path& out_path,
    const std::filesystem::path& err_path, DWORD flags = 0, bool append = false) {
  std::wstring command = QuotedWord(WideText(tool));
  for (const std::string& arg : args) {
    command += L' ';
    command += QuotedWord(WideText(arg));
  }
  const std::wstring in_path =
      stdin_path == "/dev/null" ? std::wstring(L"NUL") : WideText(stdin_path);
  const DWORD access = append ? FILE_APPEND_DATA : GENERIC_WRITE;
  const DWORD disposition = append ? OPEN_EXISTING : CREATE_ALWAYS;
  std::vector<std::pair<std::filesystem::path, std::uintmax_t>> appended;
  for (const std::filesystem::path& path : {out_path, err_path}) {
    std::error_code error;
    const std::uintmax_t size =
        append && !path.empty() ? std::filesystem::file_size(path, error) : 0;
    if (append && !path.empty() && !error) {
      appended.emplace_back(path, size);
    }
  }
  for (int attempt = 0;; ++attempt) {
    const HANDLE in = InheritedFile(in_path, GENERIC_READ, OPEN_EXISTING);
    const HANDLE out =
        out_path.empty() ? nullptr : InheritedFile(out_path.wstring(), access, disposition);
    const HANDLE err =
        err_path.empty() ? nullptr : InheritedFile(err_path.wstring(), access, disposition);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, dir.wstring().c_str(), &startup, &process) != 0;
    const DWORD error = GetLastError();
    for (const HANDLE handle : {in, out, err}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
      }
    }
    if (started) {
      return process;
    }
    if (!RetryStartInWine(error, attempt, tool)) {
      // Said in the test's output, so that a run that could not start is told from one that
      // ended from outside.
      std::fprintf(stderr, "CreateProcessW of %s failed: error %lu\n", tool.c_str(),
                   static_cast<unsigned long>(error));
      return {};
    }
    for (const auto& [path, size] : appended) {
      std::error_code ignored;
      std::filesystem::resize_file(path, size, ignored);
    }
  }
}

// Waits for the process; its exit status, or -1 when it was ended from outside (an exit code
// of an NTSTATUS, such as STATUS_CONTROL_C_EXIT).
inline int WaitForProcess(PROCESS_INFORMATION& process) {
  if (process.hProcess == nullptr) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  process = {};
  if (code > 255) {
    std::fprintf(stderr, "the process ended with status 0x%08lX\n",
                 static_cast<unsigned long>(code));
    return -1;
  }
  return static_cast<int>(code);
}

}  // namespace toktxt::tests

#endif  // TOKTXT_TESTS_WIN32_PROCESS_H_
