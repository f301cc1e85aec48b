// A library preloaded into the tool by the fault injection tests (LD_PRELOAD): it stands between
// the tool and the C library's entries for files, counts their calls, and fails or delays the
// ones that the environment names. Only the calls made once main has started count; the C
// library's own start and the shim's own calls are not seen. Every call is passed on to the next
// definition of its name (the C library's, or a sanitizer's in front of it).
//
//   TOKTXT_FAULT=ENTRY:CALL:ERROR[,...]
//       The CALL-th call of ENTRY (from 1) fails with ERROR, an error name (EIO, ENOSPC, EMFILE,
//       ...) or number; "CALL+" fails that call and every later one, as a full disk does. ERROR
//       "short" makes a read or write move half of its bytes (at least one) instead, and succeed.
//   TOKTXT_FAULT_DELAY=ENTRY:CALL:MILLISECONDS[,...]
//       The CALL-th call of ENTRY ("CALL+": and every later one) waits that long before it is made.
//   TOKTXT_FAULT_SPARE_STREAMS=1
//       Calls on the descriptors 0, 1 and 2 are counted but never failed or cut short, as a full
//       disk spares a console or a pipe.
//   TOKTXT_FAULT_NO_PROC=1
//       Every call given a path below /proc (a link's source too) fails with ENOENT, as in a
//       chroot or a container that mounts no /proc.
//   TOKTXT_FAULT_REPORT=FILE
//       Appended to: a line "failed ENTRY CALL ERROR WHAT" as each fault is made (WHAT: the name
//       or descriptor the call was given), and at the exit "calls ENTRY COUNT" for every entry
//       called at least once.
//
// ENTRY is the name of the C library's function, its 64-bit form counted with it ("open" counts
// open and open64; "stat" stat and stat64). A close that fails has closed its descriptor, as
// Linux's close does; any other failed call changes nothing.
#define _GNU_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define ENTRIES(X) \
  X(open)          \
  X(openat)        \
  X(read)          \
  X(pread)         \
  X(write)         \
  X(pwrite)        \
  X(close)         \
  X(rename)        \
  X(renameat)      \
  X(renameat2)     \
  X(link)          \
  X(linkat)        \
  X(unlink)        \
  X(unlinkat)      \
  X(mkdir)         \
  X(mkdirat)       \
  X(stat)          \
  X(lstat)         \
  X(fstat)         \
  X(fstatat)       \
  X(ftruncate)     \
  X(fchmod)        \
  X(fchown)        \
  X(fsync)         \
  X(fdatasync)     \
  X(fcntl)         \
  X(dup2)          \
  X(realpath)      \
  X(opendir)       \
  X(fdopendir)     \
  X(readdir)       \
  X(closedir)      \
  X(access)

enum Entry {
#define AS_ENUM(name) kEntry_##name,
  ENTRIES(AS_ENUM)
#undef AS_ENUM
      kEntries
};

static const char* const kEntryNames[kEntries] = {
#define AS_NAME(name) #name,
    ENTRIES(AS_NAME)
#undef AS_NAME
};

// What the environment asks for one call, or from one call on.
enum Action { kPass, kFail, kShort, kDelay };
struct Rule {
  int entry;
  unsigned long call;
  int from_on;  // this call and every later one
  enum Action action;
  int value;  // the error number, or the milliseconds of a delay
};

enum { kMostRules = 32 };
static struct Rule rules[kMostRules];
static int rule_count;
static int started;  // set once main starts; read with atomics
static int spare_streams;
static int no_proc;
static unsigned long calls[kEntries];
static int report_fd = -1;

// ---- The next definitions, looked up once each

static void* Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (next == NULL) {
    static const char message[] = "fault_shim: a function has no next definition\n";
    ssize_t ignored = ((ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write"))(
        STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    abort();
  }
  return next;
}

#define NEXT(type, name)                                   \
  static type next_##name(void) {                          \
    static type found;                                     \
    type next = __atomic_load_n(&found, __ATOMIC_ACQUIRE); \
    if (next == NULL) {                                    \
      next = (type)Next(#name);                            \
      __atomic_store_n(&found, next, __ATOMIC_RELEASE);    \
    }                                                      \
    return next;                                           \
  }

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenatFunction)(int, const char*, int, ...);
typedef ssize_t (*ReadFunction)(int, void*, size_t);
typedef ssize_t (*ReadCheckedFunction)(int, void*, size_t, size_t);
typedef ssize_t (*PreadFunction)(int, void*, size_t, off_t);
typedef ssize_t (*Pread64Function)(int, void*, size_t, off64_t);
typedef ssize_t (*PreadCheckedFunction)(int, void*, size_t, off_t, size_t);
typedef ssize_t (*WriteFunction)(int, const void*, size_t);
typedef ssize_t (*PwriteFunction)(int, const void*, size_t, off_t);
typedef ssize_t (*Pwrite64Function)(int, const void*, size_t, off64_t);
typedef int (*FdFunction)(int);
typedef int (*PathFunction)(const char*);
typedef int (*TwoPathsFunction)(const char*, const char*);
typedef int (*PathsAtFunction)(int, const char*, int, const char*);
typedef int (*Renameat2Function)(int, const char*, int, const char*, unsigned);
typedef int (*LinkatFunction)(int, const char*, int, const char*, int);
typedef int (*UnlinkatFunction)(int, const char*, int);
typedef int (*MkdirFunction)(const char*, mode_t);
typedef int (*MkdiratFunction)(int, const char*, mode_t);
typedef int (*StatFunction)(const char*, struct stat*);
typedef int (*Stat64Function)(const char*, struct stat64*);
typedef int (*FstatFunction)(int, struct stat*);
typedef int (*Fstat64Function)(int, struct stat64*);
typedef int (*FstatatFunction)(int, const char*, struct stat*, int);
typedef int (*Fstatat64Function)(int, const char*, struct stat64*, int);
typedef int (*FtruncateFunction)(int, off_t);
typedef int (*Ftruncate64Function)(int, off64_t);
typedef int (*FchmodFunction)(int, mode_t);
typedef int (*FchownFunction)(int, uid_t, gid_t);
typedef int (*FcntlFunction)(int, int, ...);
typedef int (*Dup2Function)(int, int);
typedef int (*AccessFunction)(const char*, int);
typedef char* (*RealpathFunction)(const char*, char*);
typedef char* (*RealpathCheckedFunction)(const char*, char*, size_t);
typedef DIR* (*OpendirFunction)(const char*);
typedef DIR* (*FdopendirFunction)(int);
typedef struct dirent* (*ReaddirFunction)(DIR*);
typedef struct dirent64* (*Readdir64Function)(DIR*);
typedef int (*ClosedirFunction)(DIR*);
typedef int (*StartFunction)(int (*)(int, char**, char**), int, char**, void (*)(void),
                             void (*)(void), void (*)(void), void*);

NEXT(OpenFunction, open)
NEXT(OpenFunction, open64)
NEXT(OpenatFunction, openat)
NEXT(OpenatFunction, openat64)
NEXT(ReadFunction, read)
NEXT(ReadCheckedFunction, __read_chk)
NEXT(PreadFunction, pread)
NEXT(Pread64Function, pread64)
NEXT(PreadCheckedFunction, __pread_chk)
NEXT(WriteFunction, write)
NEXT(PwriteFunction, pwrite)
NEXT(Pwrite64Function, pwrite64)
NEXT(FdFunction, close)
NEXT(TwoPathsFunction, rename)
NEXT(PathsAtFunction, renameat)
NEXT(Renameat2Function, renameat2)
NEXT(TwoPathsFunction, link)
NEXT(LinkatFunction, linkat)
NEXT(PathFunction, unlink)
NEXT(UnlinkatFunction, unlinkat)
NEXT(MkdirFunction, mkdir)
NEXT(MkdiratFunction, mkdirat)
NEXT(StatFunction, stat)
NEXT(Stat64Function, stat64)
NEXT(StatFunction, lstat)
NEXT(Stat64Function, lstat64)
NEXT(FstatFunction, fstat)
NEXT(Fstat64Function, fstat64)
NEXT(FstatatFunction, fstatat)
NEXT(Fstatat64Function, fstatat64)
NEXT(FtruncateFunction, ftruncate)
NEXT(Ftruncate64Function, ftruncate64)
NEXT(FchmodFunction, fchmod)
NEXT(FchownFunction, fchown)
NEXT(FdFunction, fsync)
NEXT(FdFunction, fdatasync)
NEXT(FcntlFunction, fcntl)
NEXT(FcntlFunction, fcntl64)
NEXT(Dup2Function, dup2)
NEXT(AccessFunction, access)
NEXT(RealpathFunction, realpath)
NEXT(RealpathCheckedFunction, __realpath_chk)
NEXT(OpendirFunction, opendir)
NEXT(FdopendirFunction, fdopendir)
NEXT(ReaddirFunction, readdir)
NEXT(Readdir64Function, readdir64)
NEXT(ClosedirFunction, closedir)
NEXT(StartFunction, __libc_start_main)

// ---- The environment's rules

static int EntryNamed(const char* name, size_t length) {
  for (int entry = 0; entry < kEntries; ++entry) {
    if (strlen(kEntryNames[entry]) == length && strncmp(kEntryNames[entry], name, length) == 0) {
      return entry;
    }
  }
  return -1;
}

static const struct {
  const char* name;
  int number;
} kErrors[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},   {"EMFILE", EMFILE},
    {"ENFILE", ENFILE}, {"EACCES", EACCES}, {"EPERM", EPERM},     {"EROFS", EROFS},
    {"EINTR", EINTR},   {"ENOENT", ENOENT}, {"EEXIST", EEXIST},   {"EXDEV", EXDEV},
    {"EFBIG", EFBIG},   {"ENOMEM", ENOMEM}, {"EBADF", EBADF},     {"EINVAL", EINVAL},
    {"ENOSYS", ENOSYS}, {"EAGAIN", EAGAIN}, {"ELOOP", ELOOP},     {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR}, {"EBUSY", EBUSY},   {"ETXTBSY", ETXTBSY}, {"EMLINK", EMLINK},
};

static const char* ErrorName(int number) {
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
    if (kErrors[i].number == number) {
      return kErrors[i].name;
    }
  }
  return "?";
}

static void Refuse(const char* variable, const char* text) {
  fprintf(stderr, "fault_shim: %s: cannot read \"%s\"\n", variable, text);
  exit(126);
}

// Reads "ENTRY:CALL[+]:VALUE[,...]" of `variable`; `delays` for TOKTXT_FAULT_DELAY.
static void ReadRules(const char* variable, int delays) {
  const char* text = getenv(variable);
  if (text == NULL || *text == '\0') {
    return;
  }
  for (const char* at = text; *at != '\0';) {
    const char* end = strchr(at, ',');
    if (end == NULL) {
      end = at + strlen(at);
    }
    char item[128];
    const size_t length = (size_t)(end - at);
    if (length >= sizeof item || rule_count == kMostRules) {
      Refuse(variable, text);
    }
    memcpy(item, at, length);
    item[length] = '\0';
    at = *end == ',' ? end + 1 : end;

    char* first_colon = strchr(item, ':');
    char* second_colon = first_colon == NULL ? NULL : strchr(first_colon + 1, ':');
    if (second_colon == NULL) {
      Refuse(variable, text);
    }
    struct Rule rule = {0};
    rule.entry = EntryNamed(item, (size_t)(first_colon - item));
    char* number_end = NULL;
    rule.call = strtoul(first_colon + 1, &number_end, 10);
    if (number_end != NULL && *number_end == '+') {
      rule.from_on = 1;
      ++number_end;
    }
    if (rule.entry < 0 || rule.call == 0 || number_end != second_colon) {
      Refuse(variable, text);
    }
    const char* value = second_colon + 1;
    char* value_end = NULL;
    if (delays) {
      rule.action = kDelay;
      rule.value = (int)strtol(value, &value_end, 10);
    } else if (strcmp(value, "short") == 0) {
      rule.action = kShort;
      value_end = (char*)value + strlen(value);
    } else {
      rule.action = kFail;
      for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
        if (strcmp(value, kErrors[i].name) == 0) {
          rule.value = kErrors[i].number;
          value_end = (char*)value + strlen(value);
        }
      }
      if (value_end == NULL) {
        rule.value = (int)strtol(value, &value_end, 10);
      }
    }
    if (value_end == value || *value_end != '\0' || rule.value < 0) {
      Refuse(variable, text);
    }
    rules[rule_count++] = rule;
  }
}

// ---- The report

static void ReportLine(const char* line) {
  if (report_fd < 0) {
    return;
  }
  const size_t length = strlen(line);
  for (size_t done = 0; done < length;) {
    const ssize_t written = next_write()(report_fd, line + done, length - done);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) {
        continue;
      }
      return;
    }
    done += (size_t)written;
  }
}

static void ReportCalls(void) {
  const int saved = errno;
  for (int entry = 0; entry < kEntries; ++entry) {
    const unsigned long count = __atomic_load_n(&calls[entry], __ATOMIC_SEQ_CST);
    if (count > 0) {
      char line[96];
      snprintf(line, sizeof line, "calls %s %lu\n", kEntryNames[entry], count);
      ReportLine(line);
    }
  }
  errno = saved;
}

static void OpenReport(void) {
  const char* name = getenv("TOKTXT_FAULT_REPORT");
  if (name == NULL || *name == '\0') {
    return;
  }
  const int fd = next_open()(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    Refuse("TOKTXT_FAULT_REPORT", name);
  }
  // Far above the descriptors the tool takes, so that its numbering is as without the shim.
  report_fd = next_fcntl()(fd, F_DUPFD_CLOEXEC, 900);
  if (report_fd < 0) {
    report_fd = fd;
  } else {
    next_close()(fd);
  }
}

// ---- The decision for one call

struct Decision {
  enum Action action;  // kPass, kFail or kShort
  int error;
};

static void Wait(int milliseconds) {
  struct timespec left = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Counts the call and tells what becomes of it; `path` or `fd` (when no path) name its file for
// the report.
static struct Decision Decide(int entry, const char* path, int fd) {
  struct Decision decision = {kPass, 0};
  if (!__atomic_load_n(&started, __ATOMIC_ACQUIRE)) {
    return decision;
  }
  const int saved = errno;
  const unsigned long call = __atomic_add_fetch(&calls[entry], 1, __ATOMIC_SEQ_CST);
  if (no_proc && path != NULL && strncmp(path, "/proc/", 6) == 0) {
    decision.action = kFail;
    decision.error = ENOENT;
    errno = saved;
    return decision;
  }
  for (int i = 0; i < rule_count; ++i) {
    const struct Rule* rule = &rules[i];
    if (rule->entry != entry || !(call == rule->call || (rule->from_on && call > rule->call))) {
      continue;
    }
    if (rule->action == kDelay) {
      Wait(rule->value);
      continue;
    }
    if (decision.action != kPass || (spare_streams && fd >= 0 && fd <= STDERR_FILENO)) {
      continue;  // the first rule that fails the call decides
    }
    decision.action = rule->action;
    decision.error = rule->value;
    char line[PATH_MAX + 96];
    const char* error = rule->action == kShort ? "short" : ErrorName(rule->value);
    if (path != NULL) {
      snprintf(line, sizeof line, "failed %s %lu %s \"%s\"\n", kEntryNames[entry], call, error,
               path);
    } else {
      snprintf(line, sizeof line, "failed %s %lu %s fd %d\n", kEntryNames[entry], call, error, fd);
    }
    ReportLine(line);
  }
  errno = saved;
  return decision;
}

// The count of a short transfer: half of it, at least one byte.
static size_t Shortened(size_t count) {
  return count > 1 ? count / 2 : count;
}

// Returns `failed` with errno set when `decision` (evaluated once) fails the call.
#define FAIL_WITH(decision, failed)              \
  do {                                           \
    const struct Decision decided_ = (decision); \
    if (decided_.action == kFail) {              \
      errno = decided_.error;                    \
      return failed;                             \
    }                                            \
  } while (0)

// ---- The start

static int (*real_main)(int, char**, char**);

static int StartedMain(int argc, char** argv, char** environment) {
  ReadRules("TOKTXT_FAULT", 0);
  ReadRules("TOKTXT_FAULT_DELAY", 1);
  const char* spare = getenv("TOKTXT_FAULT_SPARE_STREAMS");
  spare_streams = spare != NULL && strcmp(spare, "1") == 0;
  const char* proc = getenv("TOKTXT_FAULT_NO_PROC");
  no_proc = proc != NULL && strcmp(proc, "1") == 0;
  OpenReport();
  atexit(ReportCalls);
  __atomic_store_n(&started, 1, __ATOMIC_RELEASE);
  return real_main(argc, argv, environment);
}

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
  real_main = main;
  return next___libc_start_main()(StartedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

// ---- The entries

static mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? (mode_t)va_arg(arguments, unsigned)
             : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_open, path, -1), -1);
  return next_open()(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_open, path, -1), -1);
  return next_open64()(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_openat, path, -1), -1);
  return next_openat()(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_openat, path, -1), -1);
  return next_openat64()(folder, path, flags, mode);
}

ssize_t read(int fd, void* bytes, size_t count) {
  const struct Decision decision = Decide(kEntry_read, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_read()(fd, bytes, decision.action == kShort ? Shortened(count) : count);
}

ssize_t __read_chk(int fd, void* bytes, size_t count, size_t room) {
  const struct Decision decision = Decide(kEntry_read, NULL, fd);
  FAIL_WITH(decision, -1);
  return next___read_chk()(fd, bytes, decision.action == kShort ? Shortened(count) : count, room);
}

ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  const struct Decision decision = Decide(kEntry_pread, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_pread()(fd, bytes, decision.action == kShort ? Shortened(count) : count, offset);
}

ssize_t pread64(int fd, void* bytes, size_t count, off64_t offset) {
  const struct Decision decision = Decide(kEntry_pread, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_pread64()(fd, bytes, decision.action == kShort ? Shortened(count) : count, offset);
}

ssize_t __pread_chk(int fd, void* bytes, size_t count, off_t offset, size_t room) {
  const struct Decision decision = Decide(kEntry_pread, NULL, fd);
  FAIL_WITH(decision, -1);
  return next___pread_chk()(fd, bytes, decision.action == kShort ? Shortened(count) : count, offset,
                            room);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  const struct Decision decision = Decide(kEntry_write, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_write()(fd, bytes, decision.action == kShort ? Shortened(count) : count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  const struct Decision decision = Decide(kEntry_pwrite, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_pwrite()(fd, bytes, decision.action == kShort ? Shortened(count) : count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  const struct Decision decision = Decide(kEntry_pwrite, NULL, fd);
  FAIL_WITH(decision, -1);
  return next_pwrite64()(fd, bytes, decision.action == kShort ? Shortened(count) : count, offset);
}

int close(int fd) {
  const struct Decision decision = Decide(kEntry_close, NULL, fd);
  const int result = next_close()(fd);
  FAIL_WITH(decision, -1);  // closed all the same, as Linux does after a failed close
  return result;
}

int rename(const char* from, const char* to) {
  FAIL_WITH(Decide(kEntry_rename, to, -1), -1);
  return next_rename()(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  FAIL_WITH(Decide(kEntry_renameat, to, -1), -1);
  return next_renameat()(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  FAIL_WITH(Decide(kEntry_renameat2, to, -1), -1);
  return next_renameat2()(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) {
  FAIL_WITH(Decide(kEntry_link, to, -1), -1);
  return next_link()(from, to);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  FAIL_WITH(Decide(kEntry_linkat, no_proc && strncmp(from, "/proc/", 6) == 0 ? from : to, -1), -1);
  return next_linkat()(from_folder, from, to_folder, to, flags);
}

int unlink(const char* path) {
  FAIL_WITH(Decide(kEntry_unlink, path, -1), -1);
  return next_unlink()(path);
}

int unlinkat(int folder, const char* path, int flags) {
  FAIL_WITH(Decide(kEntry_unlinkat, path, -1), -1);
  return next_unlinkat()(folder, path, flags);
}

int mkdir(const char* path, mode_t mode) {
  FAIL_WITH(Decide(kEntry_mkdir, path, -1), -1);
  return next_mkdir()(path, mode);
}

int mkdirat(int folder, const char* path, mode_t mode) {
  FAIL_WITH(Decide(kEntry_mkdirat, path, -1), -1);
  return next_mkdirat()(folder, path, mode);
}

int stat(const char* path, struct stat* status) {
  FAIL_WITH(Decide(kEntry_stat, path, -1), -1);
  return next_stat()(path, status);
}

int stat64(const char* path, struct stat64* status) {
  FAIL_WITH(Decide(kEntry_stat, path, -1), -1);
  return next_stat64()(path, status);
}

int lstat(const char* path, struct stat* status) {
  FAIL_WITH(Decide(kEntry_lstat, path, -1), -1);
  return next_lstat()(path, status);
}

int lstat64(const char* path, struct stat64* status) {
  FAIL_WITH(Decide(kEntry_lstat, path, -1), -1);
  return next_lstat64()(path, status);
}

int fstat(int fd, struct stat* status) {
  FAIL_WITH(Decide(kEntry_fstat, NULL, fd), -1);
  return next_fstat()(fd, status);
}

int fstat64(int fd, struct stat64* status) {
  FAIL_WITH(Decide(kEntry_fstat, NULL, fd), -1);
  return next_fstat64()(fd, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
  FAIL_WITH(Decide(kEntry_fstatat, path, -1), -1);
  return next_fstatat()(folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
  FAIL_WITH(Decide(kEntry_fstatat, path, -1), -1);
  return next_fstatat64()(folder, path, status, flags);
}

int ftruncate(int fd, off_t length) {
  FAIL_WITH(Decide(kEntry_ftruncate, NULL, fd), -1);
  return next_ftruncate()(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  FAIL_WITH(Decide(kEntry_ftruncate, NULL, fd), -1);
  return next_ftruncate64()(fd, length);
}

int fchmod(int fd, mode_t mode) {
  FAIL_WITH(Decide(kEntry_fchmod, NULL, fd), -1);
  return next_fchmod()(fd, mode);
}

int fchown(int fd, uid_t user, gid_t group) {
  FAIL_WITH(Decide(kEntry_fchown, NULL, fd), -1);
  return next_fchown()(fd, user, group);
}

int fsync(int fd) {
  FAIL_WITH(Decide(kEntry_fsync, NULL, fd), -1);
  return next_fsync()(fd);
}

int fdatasync(int fd) {
  FAIL_WITH(Decide(kEntry_fdatasync, NULL, fd), -1);
  return next_fdatasync()(fd);
}

// The argument of fcntl is an int or a pointer; both travel as a pointer-sized value, as the C
// library itself reads them.
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_fcntl, NULL, fd), -1);
  return next_fcntl()(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  FAIL_WITH(Decide(kEntry_fcntl, NULL, fd), -1);
  return next_fcntl64()(fd, command, argument);
}

int dup2(int fd, int to) {
  FAIL_WITH(Decide(kEntry_dup2, NULL, fd), -1);
  return next_dup2()(fd, to);
}

int access(const char* path, int mode) {
  FAIL_WITH(Decide(kEntry_access, path, -1), -1);
  return next_access()(path, mode);
}

char* realpath(const char* path, char* resolved) {
  FAIL_WITH(Decide(kEntry_realpath, path, -1), NULL);
  return next_realpath()(path, resolved);
}

char* __realpath_chk(const char* path, char* resolved, size_t room) {
  FAIL_WITH(Decide(kEntry_realpath, path, -1), NULL);
  return next___realpath_chk()(path, resolved, room);
}

DIR* opendir(const char* path) {
  FAIL_WITH(Decide(kEntry_opendir, path, -1), NULL);
  return next_opendir()(path);
}

DIR* fdopendir(int fd) {
  FAIL_WITH(Decide(kEntry_fdopendir, NULL, fd), NULL);
  return next_fdopendir()(fd);
}

struct dirent* readdir(DIR* folder) {
  FAIL_WITH(Decide(kEntry_readdir, NULL, dirfd(folder)), NULL);
  return next_readdir()(folder);
}

struct dirent64* readdir64(DIR* folder) {
  FAIL_WITH(Decide(kEntry_readdir, NULL, dirfd(folder)), NULL);
  return next_readdir64()(folder);
}

int closedir(DIR* folder) {
  const struct Decision decision = Decide(kEntry_closedir, NULL, dirfd(folder));
  const int result = next_closedir()(folder);
  FAIL_WITH(decision, -1);  // closed all the same, as close is
  return result;
}
