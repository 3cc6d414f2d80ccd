// Replacing a file whole on the host: the new bytes go into a file of
// their own beside the old one, reach the disk, and a rename puts them in
// its place, so that no reader (nor a crash) ever meets a half-written
// file under the name.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos_files.h"
#include "dos_services/dos_paths.h"
#include "runtime.h"

namespace {

uint16_t CreateErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosAccessDenied;
  }
}

// A write or flush that fails, for a full disk or a failing one, is the
// run-time system's disk write error.
uint16_t WriteErrorOf(int) {
  return kRunDiskWriteError;
}

// "EXITINFO.BBS" -> "EXITINFO.BBS.vok-new.1234": the program's mark and
// its process, so that no one else's file is ever taken for one of ours,
// and two files replaced at once never share a temporary.
constexpr char kTemporaryMark[] = ".vok-new.";

std::string TemporaryName(const std::string& name) {
  return name + kTemporaryMark + std::to_string(getpid());
}

// The process a temporary of `name` was made by, or 0 when `entry` is no
// temporary of it.
pid_t TemporaryOwner(const std::string& entry, const std::string& name) {
  const std::string mark = kTemporaryMark;
  if (entry.size() <= name.size() + mark.size()) return 0;
  if (!DosSameName(entry.substr(0, name.size()), name)) return 0;
  if (entry.compare(name.size(), mark.size(), mark) != 0) return 0;
  long pid = 0;
  for (size_t i = name.size() + mark.size(); i < entry.size(); ++i) {
    if (entry[i] < '0' || entry[i] > '9' || pid > 0x7FFFFFFF / 10) return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

// A temporary is a leftover when the run that made it is gone: this
// process (which is not replacing anything while it looks) or one that
// no longer exists.
bool MakerIsGone(pid_t pid) {
  return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH);
}

uint16_t WriteAll(int fd, const uint8_t* data, uint16_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteErrorOf(errno);
    if (n == 0) return kRunDiskWriteError;
    done += static_cast<size_t>(n);
  }
  return kDosOk;
}

uint16_t FlushDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return WriteErrorOf(errno);
  int result = fsync(fd);
  int error = errno;
  close(fd);
  return result != 0 && error != EINVAL ? WriteErrorOf(error) : uint16_t{kDosOk};
}

}  // namespace

namespace {

// The file at `from` renamed to `to` only when no file is there, in one
// step (kDosFileExists otherwise). Where the file system cannot say so in
// the rename, a link and an unlink do the same, never over a file either.
uint16_t RenameIfFree(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return kDosOk;
  }
  if (errno == EEXIST) return kDosFileExists;
  if (errno != EINVAL && errno != ENOSYS) return CreateErrorOf(errno);
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? uint16_t{kDosFileExists} : CreateErrorOf(errno);
  }
  if (unlink(from.c_str()) != 0) return CreateErrorOf(errno);  // a second name stays
  return kDosOk;
}

// The bytes beside `path`, on the disk, then put under its name: renamed
// over what is there (`replace`), or only to a free name (kDosFileExists
// when it is taken).
uint16_t WriteBeside(const char* path, const void* data, uint16_t count, bool replace,
                     uint8_t* failed_step) {
  *failed_step = kReplaceCreate;
  ResolvedPath file;
  uint16_t status = DosResolvePath(path, true, &file);
  if (status != kDosOk) return status;
  if (file.exists && !replace) return kDosFileExists;
  if (file.exists) {
    // What a create over the old file would refuse, this refuses too.
    if (S_ISDIR(file.st.st_mode)) return kDosAccessDenied;
    if (DosAttributesOf(file.host, file.name, file.st) & kAttrReadOnly) return kDosAccessDenied;
  } else {
    file.name = DosKeptSpelling(file.dir, file.name);
  }
  const std::string slash = file.dir.back() == '/' ? "" : "/";
  const std::string target = file.dir + slash + file.name;
  const std::string temporary = file.dir + slash + TemporaryName(file.name);

  // A new file, never one written through a link planted under the
  // temporary's name; one of this process's name is left by a run that
  // died with the same number and goes first.
  constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = open(temporary.c_str(), kNewFile, 0666);
  if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0) {
    fd = open(temporary.c_str(), kNewFile, 0666);
  }
  if (fd < 0) return CreateErrorOf(errno);
  // The board's file keeps the permissions the board gave it.
  if (file.exists) fchmod(fd, file.st.st_mode & 07777);

  *failed_step = kReplaceWrite;
  status = WriteAll(fd, static_cast<const uint8_t*>(data), count);
  if (status == kDosOk && fsync(fd) != 0) status = WriteErrorOf(errno);
  if (close(fd) != 0 && errno != EINTR && status == kDosOk) status = WriteErrorOf(errno);
  if (status == kDosOk && replace && rename(temporary.c_str(), target.c_str()) != 0) {
    *failed_step = kReplaceCreate;
    status = CreateErrorOf(errno);
  }
  if (status == kDosOk && !replace) {
    status = RenameIfFree(temporary, target);
    if (status != kDosOk) *failed_step = kReplaceCreate;
    // A link to nowhere holds nothing: the new file takes its place.
    struct stat entry, points_to;
    if (status == kDosFileExists && lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
        stat(target.c_str(), &points_to) != 0) {
      status =
          rename(temporary.c_str(), target.c_str()) == 0 ? uint16_t{kDosOk} : CreateErrorOf(errno);
    }
  }
  if (status != kDosOk) {
    unlink(temporary.c_str());
    return status;
  }
  return FlushDirectory(file.dir);
}

}  // namespace

uint16_t DosReplaceFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step) {
  return WriteBeside(path, data, count, true, failed_step);
}

uint16_t DosWriteNewFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step) {
  return WriteBeside(path, data, count, false, failed_step);
}

uint16_t DosRemoveReplaceLeftovers(const char* path, uint16_t* removed) {
  *removed = 0;
  ResolvedPath file;
  uint16_t status = DosResolvePath(path, true, &file);
  if (status != kDosOk) return status;
  DIR* d = opendir(file.dir.c_str());
  if (!d) return CreateErrorOf(errno);
  const std::string slash = file.dir.back() == '/' ? "" : "/";
  status = kDosOk;
  while (dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    pid_t maker = TemporaryOwner(entry, file.name);
    if (maker <= 0 || !MakerIsGone(maker)) continue;
    std::string host = file.dir + slash;
    host += entry;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(host.c_str()) != 0) {
      if (errno != ENOENT) status = kDosAccessDenied;
      continue;
    }
    ++*removed;
  }
  closedir(d);
  return status;
}
