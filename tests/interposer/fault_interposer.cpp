// A fault interposer for whole programs (LD_PRELOAD): it counts the file
// system calls that touch one directory, and at one of them kills the
// program or makes the call fail, so that a test can stop or fail a run at
// every call of its conversion, run and restore.
//
//   VOK_FAULT_DIR     host directory whose entries are watched (its own
//                     path, as the program names it)
//   VOK_FAULT_AT      the 1-based number of the watched call to fault;
//                     0 or unset: none
//   VOK_FAULT_ACTION  kill (SIGKILL before the call), ENOSPC, EIO, EACCES
//   VOK_FAULT_TRACE   a file that gets one line per watched call:
//                     "N call name"
//
// Calls on descriptors opened on a watched path and on directory streams
// of the directory count too. Written against the C library's entry
// points, without any C++ library state (it runs before constructors).
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Descriptors from 4096 up are never marked, so calls on them go through uncounted.
constexpr int kTrackedFds = 4096;
bool tracked_fd[kTrackedFds];
// Holds the open streams of watched directories; a null slot is free. Calls on a stream get no
// path, so the pointer is the only way to recognise them.
DIR* tracked_dirs[16];

char watched[4096];
size_t watched_length = 0;
long fault_at = 0;
int fault_error = 0;  // 0: kill
// Counts from the first watched call of this process, so a run that makes the same calls in the
// same order gives each of them the same number.
long calls = 0;
int trace_fd = -1;
bool ready = false;

// Reads the settings on first use instead of in a constructor, because other libraries may open
// files before this one is initialised. Watched and TrackedFd both call it, so the settings are in
// place before Fault compares numbers.
void SetUp() {
  if (ready) return;
  ready = true;
  const char* dir = getenv("VOK_FAULT_DIR");
  if (dir && *dir) {
    watched_length = strlen(dir);
    // The path needs room for its terminator, so 4095 characters is the longest accepted. A longer
    // one gives length 0, which makes Watched refuse every path.
    if (watched_length >= sizeof watched) watched_length = 0;
    memcpy(watched, dir, watched_length);
    while (watched_length > 1 && watched[watched_length - 1] == '/') --watched_length;
    watched[watched_length] = 0;
  }
  const char* at = getenv("VOK_FAULT_AT");
  // Text that is not a number gives 0, which no call number equals, so nothing is faulted.
  fault_at = at ? strtol(at, nullptr, 10) : 0;
  const char* action = getenv("VOK_FAULT_ACTION");
  // An action that is unset or matches none of the three error names leaves fault_error at 0,
  // which means kill.
  if (action && strcmp(action, "ENOSPC") == 0) fault_error = ENOSPC;
  if (action && strcmp(action, "EIO") == 0) fault_error = EIO;
  if (action && strcmp(action, "EACCES") == 0) fault_error = EACCES;
  const char* trace = getenv("VOK_FAULT_TRACE");
  if (trace && *trace) {
    // The raw system call bypasses the open defined below, so the trace file is neither counted
    // nor tracked even when it lies in the watched directory. O_APPEND keeps lines that are
    // already there.
    trace_fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
}

// Compares the text of the path only: nothing is resolved, so a relative path does not match an
// absolute setting.
bool Watched(const char* path) {
  SetUp();
  if (!path || watched_length == 0) return false;
  if (strncmp(path, watched, watched_length) != 0) return false;
  char next = path[watched_length];
  // The prefix must end at a component boundary. With "/tmp/a" watched, "/tmp/a" and "/tmp/a/x"
  // match, but "/tmp/ab" does not, since its next character is 'b'.
  return next == 0 || next == '/';
}

bool TrackedFd(int fd) {
  SetUp();
  return fd >= 0 && fd < kTrackedFds && tracked_fd[fd];
}

void Track(int fd, bool on) {
  if (fd >= 0 && fd < kTrackedFds) tracked_fd[fd] = on;
}

// Needs no SetUp: a slot is filled only by opendir, after Watched has run it.
bool TrackedDir(DIR* d) {
  for (DIR* t : tracked_dirs) {
    if (t && t == d) return true;
  }
  return false;
}

// Counts a watched call; true when it is to fail (errno set). Kills the
// program when the fault is a kill.
bool Fault(const char* call, const char* name) {
  // Counted before the comparison, so the first call is number 1. With fault_at 3, calls 1 and 2
  // proceed, call 3 faults, and call 4 onwards proceed again.
  ++calls;
  // The line is written before the fault, so a killed run's trace still ends with the call that
  // killed it.
  if (trace_fd >= 0) {
    char line[512];
    // Only the last component is logged: "/tmp/a/P.VOK" appears as "P.VOK".
    const char* last = name ? strrchr(name, '/') : nullptr;
    int n = snprintf(line, sizeof line, "%ld %s %s\n", calls, call,
                     last ? last + 1 : (name ? name : "-"));
    if (n > 0) syscall(SYS_write, trace_fd, line, static_cast<size_t>(n));
  }
  if (calls != fault_at) return false;
  if (fault_error == 0) syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
  errno = fault_error;
  return true;
}

template <typename F>
F Next(const char* name) {
  // RTLD_NEXT finds the definition after this library's own; looking the name up in the default
  // order could return the wrapper itself and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// Shared by the four open variants, which all appear as "open" in the trace. A faulted open never
// reaches the kernel, so no file is created or truncated.
int OpenAt(const char* call, int dir, const char* path, int flags, mode_t mode) {
  bool watched_path = Watched(path);
  if (watched_path && Fault(call, path)) return -1;
  int fd = static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
  // Also clears the mark when the path is not watched: the kernel reuses descriptor numbers, and a
  // number closed by a route that bypasses close below would otherwise still count as watched.
  if (fd >= 0) Track(fd, watched_path);
  return fd;
}

}  // namespace

// The return leaves the function that uses the macro, before its real call. Fault stands behind
// the && so that unwatched calls are not counted.
#define FD_CALL(call, fd)                                \
  do {                                                   \
    if (TrackedFd(fd) && Fault(call, "(fd)")) return -1; \
  } while (0)
#define PATH_CALL(call, path)                          \
  do {                                                 \
    if (Watched(path) && Fault(call, path)) return -1; \
  } while (0)

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("open", AT_FDCWD, path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("open", dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("open", dir, path, flags, mode);
}

int close(int fd) {
  if (TrackedFd(fd)) {
    // The mark goes first, whatever the outcome, because the number may be handed out again once
    // it is closed.
    Track(fd, false);
    // A close that fails has still closed the descriptor.
    if (Fault("close", "(fd)")) {
      // The real close may change errno, so the injected error is kept and put back for the
      // caller.
      int error = errno;
      syscall(SYS_close, fd);
      errno = error;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_close, fd));
}

ssize_t read(int fd, void* buffer, size_t count) {
  FD_CALL("read", fd);
  return syscall(SYS_read, fd, buffer, count);
}
// A failed write stores nothing: an injected ENOSPC leaves the contents and the file position as
// they were, not a partial write.
ssize_t write(int fd, const void* buffer, size_t count) {
  FD_CALL("write", fd);
  return syscall(SYS_write, fd, buffer, count);
}
off_t lseek(int fd, off_t offset, int whence) {
  FD_CALL("lseek", fd);
  return static_cast<off_t>(syscall(SYS_lseek, fd, offset, whence));
}
off64_t lseek64(int fd, off64_t offset, int whence) {
  FD_CALL("lseek", fd);
  return static_cast<off64_t>(syscall(SYS_lseek, fd, offset, whence));
}
int fsync(int fd) {
  FD_CALL("fsync", fd);
  return static_cast<int>(syscall(SYS_fsync, fd));
}
int fdatasync(int fd) {
  FD_CALL("fdatasync", fd);
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
int ftruncate(int fd, off_t length) {
  FD_CALL("ftruncate", fd);
  return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}
int fchmod(int fd, mode_t mode) {
  FD_CALL("fchmod", fd);
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}
int flock(int fd, int operation) {
  FD_CALL("flock", fd);
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}
int fstat(int fd, struct stat* st) {
  FD_CALL("fstat", fd);
  // The stat family goes through the C library, not a raw system call, because the structure the
  // caller passes has the library's layout, which may differ from the kernel's.
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}
int fstat64(int fd, struct stat64* st) {
  FD_CALL("fstat", fd);
  return Next<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}

int stat(const char* path, struct stat* st) {
  PATH_CALL("stat", path);
  return Next<int (*)(const char*, struct stat*)>("stat")(path, st);
}
int stat64(const char* path, struct stat64* st) {
  PATH_CALL("stat", path);
  return Next<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}
int lstat(const char* path, struct stat* st) {
  PATH_CALL("lstat", path);
  return Next<int (*)(const char*, struct stat*)>("lstat")(path, st);
}
int lstat64(const char* path, struct stat64* st) {
  PATH_CALL("lstat", path);
  return Next<int (*)(const char*, struct stat64*)>("lstat64")(path, st);
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
  PATH_CALL("fstatat", path);
  return Next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  PATH_CALL("fstatat", path);
  return Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dir, path, st, flags);
}
int access(const char* path, int mode) {
  PATH_CALL("access", path);
  return Next<int (*)(const char*, int)>("access")(path, mode);
}
ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  PATH_CALL("getxattr", path);
  return Next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr")(path, name, value,
                                                                                size);
}
ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) {
  PATH_CALL("lgetxattr", path);
  return Next<ssize_t (*)(const char*, const char*, void*, size_t)>("lgetxattr")(path, name, value,
                                                                                 size);
}
int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  PATH_CALL("setxattr", path);
  return Next<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr")(
      path, name, value, size, flags);
}
int chmod(const char* path, mode_t mode) {
  PATH_CALL("chmod", path);
  return Next<int (*)(const char*, mode_t)>("chmod")(path, mode);
}
int unlink(const char* path) {
  PATH_CALL("unlink", path);
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
int unlinkat(int dir, const char* path, int flags) {
  PATH_CALL("unlink", path);
  return static_cast<int>(syscall(SYS_unlinkat, dir, path, flags));
}
int link(const char* from, const char* to) {
  if ((Watched(from) || Watched(to)) && Fault("link", to)) return -1;
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}
int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if ((Watched(from) || Watched(to)) && Fault("link", to)) return -1;
  return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if ((Watched(from) || Watched(to)) && Fault("rename", to)) return -1;
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}
int rename(const char* from, const char* to) {
  if ((Watched(from) || Watched(to)) && Fault("rename", to)) return -1;
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if ((Watched(from) || Watched(to)) && Fault("rename", to)) return -1;
  return static_cast<int>(syscall(SYS_renameat, from_dir, from, to_dir, to));
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  FD_CALL("pwrite", fd);
  return syscall(SYS_pwrite64, fd, buffer, count, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  FD_CALL("pwrite", fd);
  return syscall(SYS_pwrite64, fd, buffer, count, offset);
}
// Answers with the error number, as posix_fallocate does, not -1 and errno.
int posix_fallocate(int fd, off_t offset, off_t length) {
  if (TrackedFd(fd) && Fault("fallocate", "(fd)")) return errno;
  return syscall(SYS_fallocate, fd, 0, offset, length) == 0 ? 0 : errno;
}
int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  if (TrackedFd(fd) && Fault("fallocate", "(fd)")) return errno;
  return syscall(SYS_fallocate, fd, 0, offset, length) == 0 ? 0 : errno;
}

DIR* opendir(const char* path) {
  if (Watched(path) && Fault("opendir", path)) return nullptr;
  DIR* d = Next<DIR* (*)(const char*)>("opendir")(path);
  if (d && Watched(path)) {
    // Takes the first free slot. With all 16 in use the stream is still returned, but its reads
    // are not counted.
    for (DIR*& slot : tracked_dirs) {
      if (!slot) {
        slot = d;
        break;
      }
    }
  }
  return d;
}
struct dirent* readdir(DIR* d) {
  // Null also means the end of the directory; only the errno set by Fault tells the caller that
  // this is a failure.
  if (TrackedDir(d) && Fault("readdir", "(dir)")) return nullptr;
  return Next<struct dirent* (*)(DIR*)>("readdir")(d);
}
struct dirent64* readdir64(DIR* d) {
  if (TrackedDir(d) && Fault("readdir", "(dir)")) return nullptr;
  return Next<struct dirent64* (*)(DIR*)>("readdir64")(d);
}
int closedir(DIR* d) {
  // Closing a stream is not counted as a watched call. The slot is emptied before the real close,
  // since a later opendir may return the same address for another directory.
  for (DIR*& slot : tracked_dirs) {
    if (slot == d) slot = nullptr;
  }
  return Next<int (*)(DIR*)>("closedir")(d);
}

}  // extern "C"
