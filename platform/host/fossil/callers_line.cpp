// Which of the program's descriptors is the caller's line, as FOSSIL names
// it: what is written there reaches the caller, so neither the live view
// nor the sysop's standard-error lines may go there.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "fossil/host_callers_line.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return (a.st_dev == b.st_dev && a.st_ino == b.st_ino) ||
         (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev);
}

bool SameAsDescriptor(const struct stat& st, int other) {
  struct stat line;
  return other >= 0 && fstat(other, &line) == 0 && SameFile(st, line);
}

}  // namespace

bool HostIsCallersLine(int fd) {
  const char* setting = getenv("FOSSIL");
  if (!setting || !*setting) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (strcmp(setting, "stdio") == 0) {
    return fd == 0 || fd == 1 || SameAsDescriptor(st, 0) || SameAsDescriptor(st, 1);
  }
  const char* number = nullptr;
  if (strncmp(setting, "fd:", 3) == 0) number = setting + 3;
  if (strncmp(setting, "telnet:", 7) == 0) number = setting + 7;
  if (number) return *number >= '0' && *number <= '9' && SameAsDescriptor(st, atoi(number));
  if (strncmp(setting, "serial:", 7) == 0) {
    struct stat device;
    return stat(setting + 7, &device) == 0 && SameFile(st, device);
  }
  return false;  // connect: makes its own socket
}
