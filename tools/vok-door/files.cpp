// Small file helpers of vok-door: directories, case-blind look-up, whole
// files read and written.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door.h"

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string Errno() {
  return strerror(errno);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableDirectory(const std::string& path) {
  return IsDirectory(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string FindInDirectory(const std::string& dir, const std::string& name) {
  const std::string where = dir.empty() ? "." : dir;
  struct stat st;
  if (lstat((where + "/" + name).c_str(), &st) == 0) return name;
  DIR* d = opendir(where.c_str());
  if (!d) return "";
  // The first match in byte order, as the door's own look-up takes it.
  std::string found;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
        (found.empty() || strcmp(entry->d_name, found.c_str()) < 0)) {
      found = entry->d_name;
    }
  }
  closedir(d);
  return found;
}

bool ReadWhole(const std::string& path, std::string* bytes, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = "cannot read " + path + ": " + Errno();
    return false;
  }
  bytes->clear();
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = "cannot read " + path + ": " + Errno();
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why) {
  const std::string temp = path + ".vok-door." + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = "cannot write " + path + ": " + Errno();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  int e = errno;
  bool ok = done == bytes.size() && fsync(fd) == 0;
  if (!ok && done == bytes.size()) e = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    *why = "cannot write " + path + ": " + strerror(e);
  }
  return ok;
}

std::string ParentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
