// Test-only wrappers of open() and write() that fail on request and pass
// everything else straight to the kernel.
#include "file_faults.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Puts this program's own file calls in front of the C library's, so a test can arm faults and
// record a trace. Creates and renames fail by count and name; a write fault is armed by name, then
// moves to the descriptor of the matching create and stays until that is closed. Each open also
// stores the file's name under its descriptor, because fsync is given nothing else to trace. All
// state is plain static data without locks, and a test should end with ClearFileFaults so that
// nothing leaks into the next.
char create_name[256];
// Used up before create_times: a skip of 1 with 2 times lets the first matching create pass, fails
// the second and third, and passes the fourth.
int create_skip = 0;
int create_times = 0;
int create_error = 0;

char write_name[256];
int write_skip = 0;
int write_error = 0;
// The one descriptor whose writes fail, or -1 for none.
int write_fd = -1;

char unlink_name[256];
int unlink_times = 0;
int unlink_error = 0;

char rename_name[256];
int rename_times = 0;
int rename_error = 0;

// Names of the open descriptors and the trace, in plain arrays: the
// wrappers may run before any constructor of this file.
constexpr int kTracedFds = 1024;
// An entry stays after close until its number is opened again; one never filled traces as an empty
// name.
char fd_names[kTracedFds][64];
bool tracing = false;
char trace[256][80];
int trace_count = 0;

const char* LastComponent(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p) {
    // A slash at the very end starts no new component, so "/a/b/" gives "b/". Trace and Remember
    // therefore stop copying at a slash.
    if (*p == '/' && p[1]) last = p + 1;
  }
  return last;
}

void Trace(const char* what, const char* name) {
  // Once 256 lines are held, later calls are dropped without notice.
  if (!tracing || trace_count >= 256) return;
  char* at = trace[trace_count++];
  size_t i = 0;
  for (const char* p = what; *p && i < 79; ++p) at[i++] = *p;
  if (i < 79) at[i++] = ' ';
  for (const char* p = name; *p && *p != '/' && i < 79; ++p) at[i++] = *p;
  at[i] = 0;
}

void Remember(int fd, const char* path) {
  if (fd < 0 || fd >= kTracedFds) return;
  const char* name = LastComponent(path);
  size_t i = 0;
  for (; name[i] && name[i] != '/' && i < 63; ++i) fd_names[fd][i] = name[i];
  fd_names[fd][i] = 0;
}

void CopyName(char* to, const char* from) {
  size_t i = 0;
  for (; from[i] && i + 1 < 256; ++i) to[i] = from[i];
  to[i] = 0;
}

bool Named(const char* path, const char* name) {
  if (!name[0]) return false;
  const char* last = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') last = p + 1;
  }
  size_t length = strlen(name);
  if (name[length - 1] == '*') return strncasecmp(last, name, length - 1) == 0;
  return strcasecmp(last, name) == 0;
}

int Open(int dir, const char* path, int flags, mode_t mode) {
  // Any open with O_CREAT counts, even if the file already exists.
  if ((flags & O_CREAT) && create_times > 0 && Named(path, create_name)) {
    if (create_skip > 0) {
      --create_skip;
    } else {
      --create_times;
      errno = create_error;
      // Leaves before the system call, so nothing is created and nothing traced.
      return -1;
    }
  }
  int fd = static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
  Remember(fd, path);
  if (fd >= 0 && (flags & O_CREAT)) Trace("create", LastComponent(path));
  if (fd >= 0 && (flags & O_CREAT) && Named(path, write_name)) {
    if (write_skip > 0) {
      --write_skip;
    } else {
      write_fd = fd;
      // Clears the name so that later creates of the same file are not hit as well.
      write_name[0] = 0;
    }
  }
  return fd;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

void FailCreates(const char* name, int times, int error, int skip) {
  CopyName(create_name, name);
  create_skip = skip;
  create_times = times;
  create_error = error;
}

void FailWritesTo(const char* name, int error, int skip) {
  CopyName(write_name, name);
  write_skip = skip;
  write_error = error;
  write_fd = -1;
}

void FailRenamesTo(const char* name, int times, int error) {
  CopyName(rename_name, name);
  rename_times = times;
  rename_error = error;
}

void FailUnlinks(const char* name, int times, int error) {
  CopyName(unlink_name, name);
  unlink_times = times;
  unlink_error = error;
}

// The unlink asked to fail: errno set, true.
bool UnlinkFails(const char* path) {
  if (unlink_times <= 0 || !Named(path, unlink_name)) return false;
  --unlink_times;
  errno = unlink_error;
  return true;
}

void ClearFileFaults() {
  unlink_times = 0;
  tracing = false;
  trace_count = 0;
  create_times = 0;
  create_skip = 0;
  write_name[0] = 0;
  write_skip = 0;
  rename_times = 0;
  write_fd = -1;
}

void StartFileTrace() {
  trace_count = 0;
  tracing = true;
}

std::vector<std::string> FileTrace() {
  // Copies the lines; tracing goes on.
  return std::vector<std::string>(trace, trace + trace_count);
}

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Open(AT_FDCWD, path, flags, mode);
}

// Large-file builds call this symbol in place of open, so both need a wrapper.
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Open(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Open(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (fd >= 0 && fd == write_fd) {
    // Fails before any byte reaches the file, and again on each further write to it.
    errno = write_error;
    return -1;
  }
  return syscall(SYS_write, fd, buffer, count);
}

int fsync(int fd) {
  if (fd >= 0 && fd < kTracedFds) Trace("fsync", fd_names[fd]);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
  // Traced as "fsync" as well, so a test need not know which of the two was called.
  if (fd >= 0 && fd < kTracedFds) Trace("fsync", fd_names[fd]);
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int unlink(const char* path) {
  if (UnlinkFails(path)) return -1;
  Trace("unlink", LastComponent(path));
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

int unlinkat(int dir, const char* path, int flags) {
  if (UnlinkFails(path)) return -1;
  Trace("unlink", LastComponent(path));
  return static_cast<int>(syscall(SYS_unlinkat, dir, path, flags));
}

int link(const char* from, const char* to) {
  char what[80] = "link ";
  size_t i = 5;
  for (const char* p = LastComponent(from); *p && i < 78; ++p) what[i++] = *p;
  what[i] = 0;
  Trace(what, LastComponent(to));
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  char what[80] = "rename ";
  size_t i = 7;
  for (const char* p = LastComponent(from); *p && i < 78; ++p) what[i++] = *p;
  what[i] = 0;
  Trace(what, LastComponent(to));
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

int rename(const char* from, const char* to) {
  char what[80] = "rename ";
  size_t i = 7;
  for (const char* p = LastComponent(from); *p && i < 78; ++p) what[i++] = *p;
  what[i] = 0;
  // Comes before the fault check: a rename made to fail is still in the trace, as "rename A.TMP
  // A.BBS".
  Trace(what, LastComponent(to));
  if (rename_times > 0 && Named(to, rename_name)) {
    --rename_times;
    errno = rename_error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

int close(int fd) {
  // The kernel reuses descriptor numbers; without this the next file to get the number would fail
  // its writes too.
  if (fd == write_fd) write_fd = -1;
  return static_cast<int>(syscall(SYS_close, fd));
}

}  // extern "C"
