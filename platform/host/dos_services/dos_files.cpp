// DOS file services on host files. Handles are the host's descriptors,
// every one close-on-exec; only handles opened here are accepted. The DOS
// read-only attribute is enforced here, whoever runs the program (root's
// right to write anything does not reach through a DOS call).
#include "dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <string>

#include "dos_services/dos_paths.h"
#include "dos_services/file_opening.h"
#include "dos_services/kept_files.h"
#include "runtime.h"

namespace {

constexpr uint16_t kDosInvalidFunction = 1;
constexpr uint16_t kDosInvalidAccessCode = 12;
constexpr uint16_t kDosWriteFault = 29;
constexpr uint16_t kDosReadFault = 30;

constexpr char kDosAttribXattr[] = "user.DOSATTRIB";
// The bits kept in the extended attribute; directory and archive follow
// from the entry itself.
constexpr uint8_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem;
constexpr uint8_t kAccessMask = 0x07;

struct OpenFile {
  uint8_t access;
  std::string dir;  // for the directory's part of a commit
  // Opened by a name that is a symbolic link another user owns: read
  // through it, but never write, so a planted link cannot make the program
  // change a file elsewhere (the kernel's protected links draw the same line).
  bool through_link = false;
};
std::map<int, OpenFile> g_files;

uint16_t DosErrorOf(int error, uint16_t otherwise) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    default:
      return otherwise;
  }
}

// The bits of user.DOSATTRIB: text such as "0x22", possibly followed by a
// NUL and more (Samba's later form starts with the same text).
uint8_t StoredBits(const std::string& host) {
  char text[64];
  ssize_t n = getxattr(host.c_str(), kDosAttribXattr, text, sizeof text - 1);
  if (n <= 2) return 0;
  text[n] = 0;
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  return static_cast<uint8_t>(strtoul(text + 2, nullptr, 16)) & kStoredBits;
}

// Keeps read-only, hidden and system in user.DOSATTRIB. Where the file
// system keeps no user attributes, read-only falls back to the owner's
// write permission and hidden or system cannot be kept (access denied).
uint16_t StoreBits(const std::string& host, const struct stat& st, uint8_t attributes) {
  uint8_t bits = attributes & kStoredBits;
  bool is_dir = S_ISDIR(st.st_mode);
  char text[8];
  int length = snprintf(text, sizeof text, "0x%x", bits | (is_dir ? kAttrDirectory : kAttrArchive));
  bool kept = setxattr(host.c_str(), kDosAttribXattr, text, length, 0) == 0;
  if (!kept) {
    if (errno != ENOTSUP) return DosErrorOf(errno, kDosAccessDenied);
    if (bits & (kAttrHidden | kAttrSystem)) return kDosAccessDenied;
  }
  if (is_dir) return kDosOk;
  mode_t mode = st.st_mode & 07777;
  if (bits & kAttrReadOnly) {
    if (!kept) mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;  // no longer read-only for the owner either
  }
  if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) {
    return DosErrorOf(errno, kDosAccessDenied);
  }
  return kDosOk;
}

uint16_t Register(int fd, uint8_t access, const std::string& dir, FileHandle* handle) {
  if (fd > 0xFFFF) {
    close(fd);
    return kDosTooManyOpenFiles;
  }
  g_files[fd] = OpenFile{access, dir};
  *handle = static_cast<FileHandle>(fd);
  return kDosOk;
}

OpenFile* Find(FileHandle handle) {
  auto it = g_files.find(handle);
  return it == g_files.end() ? nullptr : &it->second;
}

}  // namespace

uint8_t DosAttributesOf(const std::string& host, const std::string& name, const struct stat& st) {
  uint8_t attributes = StoredBits(host);
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  } else {
    attributes |= kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  }
  if (!name.empty() && name[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

uint16_t DosOpen(const char* path, uint8_t mode, FileHandle* handle) {
  uint8_t access = mode & kAccessMask;
  int flags;
  switch (access) {
    case kOpenRead:
      flags = O_RDONLY;
      break;
    case kOpenWrite:
      flags = O_WRONLY;
      break;
    case kOpenReadWrite:
      flags = O_RDWR;
      break;
    default:
      return kDosInvalidAccessCode;
  }
  ResolvedPath file;
  uint16_t status = DosResolvePath(path, true, &file);
  if (status != kDosOk) return status;
  if (!file.exists) {
    // A link to nowhere is there but cannot be opened: refused, not
    // missing, so no caller makes a file of its own where it points.
    struct stat entry, target;
    bool dangling = lstat(file.host.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
                    stat(file.host.c_str(), &target) != 0;
    return dangling ? kDosAccessDenied : kDosFileNotFound;
  }
  if (S_ISDIR(file.st.st_mode)) return kDosAccessDenied;
  if (access != kOpenRead && (DosAttributesOf(file.host, file.name, file.st) & kAttrReadOnly)) {
    return kDosAccessDenied;
  }
  // A file read before and unchanged since comes back without an open.
  int kept = access == kOpenRead ? KeptFileReopen(file.host, file.st) : -1;
  if (kept >= 0) return Register(kept, access, file.dir, handle);
  bool through_link = false;
  int fd = OpenRegularFile(file.host, flags, &through_link);
  if (fd < 0) return DosErrorOf(errno, kDosAccessDenied);
  // A link of our own user's is the sysop's doing (a log kept elsewhere,
  // say): written through like the file itself.
  struct stat link;
  if (through_link && lstat(file.host.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      link.st_uid == geteuid()) {
    through_link = false;
  }
  if (access == kOpenRead) KeptFileTake(file.host, fd);
  uint16_t registered = Register(fd, access, file.dir, handle);
  if (registered == kDosOk) g_files[fd].through_link = through_link;
  return registered;
}

uint16_t DosCreate(const char* path, uint8_t attributes, FileHandle* handle) {
  if (attributes & (kAttrDirectory | kAttrVolumeLabel)) return kDosAccessDenied;
  ResolvedPath file;
  uint16_t status = DosResolvePath(path, true, &file);
  if (status != kDosOk) return status;
  bool had_bits = false;
  if (!file.exists) {
    // A file of this name deleted earlier keeps its spelling.
    file.name = DosKeptSpelling(file.dir, file.name);
    file.host = file.dir + (file.dir.back() == '/' ? "" : "/") + file.name;
  }
  // A link at the name is replaced, so what it points to says nothing here.
  struct stat entry;
  bool link = lstat(file.host.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  if (file.exists && !link) {
    if (S_ISDIR(file.st.st_mode)) return kDosAccessDenied;
    if (DosAttributesOf(file.host, file.name, file.st) & kAttrReadOnly) return kDosAccessDenied;
    had_bits = StoredBits(file.host) != 0;
  }
  bool created = false;
  int fd = CreateRegularFile(file.host, &created);
  if (fd < 0) return DosErrorOf(errno, kDosAccessDenied);
  if ((attributes & kStoredBits) || had_bits) {
    struct stat st;
    status = kDosAccessDenied;
    if (fstat(fd, &st) == 0) status = StoreBits(file.host, st, attributes);
    if (status != kDosOk) {
      close(fd);
      if (created) unlink(file.host.c_str());
      return status;
    }
  }
  return Register(fd, kOpenReadWrite, file.dir, handle);
}

uint16_t DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  OpenFile* file = Find(handle);
  if (!file) return kDosInvalidHandle;
  if (file->access == kOpenWrite) return kDosAccessDenied;
  uint8_t* to = static_cast<uint8_t*>(buffer);
  if (KeptFileRead(handle, to, count, done)) return kDosOk;
  while (*done < count) {
    ssize_t n = read(handle, to + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorOf(errno, kDosReadFault);
    if (n == 0) break;  // end of file
    *done = static_cast<uint16_t>(*done + n);
  }
  return kDosOk;
}

uint16_t DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  OpenFile* file = Find(handle);
  if (!file) return kDosInvalidHandle;
  if (file->access == kOpenRead || file->through_link) return kDosAccessDenied;
  if (count == 0) {
    // As on DOS, writing nothing cuts the file at the current position.
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0 || ftruncate(handle, at) != 0) return DosErrorOf(errno, kDosWriteFault);
    return kDosOk;
  }
  const uint8_t* from = static_cast<const uint8_t*>(buffer);
  while (*done < count) {
    ssize_t n = write(handle, from + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk: fewer bytes written
    if (n < 0) return DosErrorOf(errno, kDosWriteFault);
    *done = static_cast<uint16_t>(*done + n);
  }
  return kDosOk;
}

uint16_t DosSeek(FileHandle handle, int32_t offset, uint8_t origin, uint32_t* position) {
  if (!Find(handle)) return kDosInvalidHandle;
  int whence;
  switch (origin) {
    case kSeekFromStart:
      whence = SEEK_SET;
      break;
    case kSeekFromCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekFromEnd:
      whence = SEEK_END;
      break;
    default:
      return kDosInvalidFunction;
  }
  int64_t at;
  if (KeptFileSeek(handle, offset, whence, &at)) {
    if (at < 0) return kDosInvalidFunction;
  } else {
    at = lseek(handle, offset, whence);
    if (at < 0) return DosErrorOf(errno, kDosInvalidFunction);
  }
  *position = at > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(at);
  return kDosOk;
}

uint16_t DosCommit(FileHandle handle) {
  OpenFile* file = Find(handle);
  if (!file) return kDosInvalidHandle;
  if (fsync(handle) != 0 && errno != EINVAL) return DosErrorOf(errno, kDosWriteFault);
  int dir = open(file->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return DosErrorOf(errno, kDosWriteFault);
  int result = fsync(dir);
  int error = errno;
  close(dir);
  if (result != 0 && error != EINVAL) return DosErrorOf(error, kDosWriteFault);
  return kDosOk;
}

uint16_t DosClose(FileHandle handle) {
  if (!Find(handle)) return kDosInvalidHandle;
  g_files.erase(handle);
  if (KeptFileClose(handle)) return kDosOk;
  if (close(handle) != 0 && errno != EINTR) return DosErrorOf(errno, kDosWriteFault);
  return kDosOk;
}

uint16_t DosDelete(const char* path) {
  ResolvedPath file;
  uint16_t status = DosResolvePath(path, false, &file);
  if (status != kDosOk) return status;
  if (S_ISDIR(file.st.st_mode)) return kDosAccessDenied;
  if (DosAttributesOf(file.host, file.name, file.st) & kAttrReadOnly) return kDosAccessDenied;
  if (unlink(file.host.c_str()) != 0) return DosErrorOf(errno, kDosAccessDenied);
  DosRememberDeleted(file.dir, file.name);
  return kDosOk;
}

uint16_t DosRename(const char* from, const char* to) {
  ResolvedPath source, target;
  uint16_t status = DosResolvePath(from, false, &source);
  if (status != kDosOk) return status;
  if (S_ISDIR(source.st.st_mode)) return kDosAccessDenied;
  status = DosResolvePath(to, true, &target);
  if (status != kDosOk) return status;
  // Names are compared without regard to case: one spelled otherwise is
  // taken all the same.
  if (target.exists) return kDosAccessDenied;
  const std::string slash = target.dir.back() == '/' ? "" : "/";
  const std::string destination = target.dir + slash + target.name;
  // Never over a file that came meanwhile: a rename that does not
  // replace, in one step; where the file system has none, a link and an
  // unlink.
  if (renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) !=
      0) {
    if (errno == EEXIST) return kDosAccessDenied;
    if (errno != EINVAL && errno != ENOSYS) return DosErrorOf(errno, kDosAccessDenied);
    if (link(source.host.c_str(), destination.c_str()) != 0) {
      if (errno == EEXIST) return kDosAccessDenied;
      return DosErrorOf(errno, kDosAccessDenied);
    }
    if (unlink(source.host.c_str()) != 0) {
      int error = errno;
      unlink(destination.c_str());
      return DosErrorOf(error, kDosAccessDenied);
    }
  }
  DosRememberDeleted(source.dir, source.name);
  for (const std::string& dir : {target.dir, source.dir}) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DosErrorOf(errno, kDosWriteFault);
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL) return DosErrorOf(error, kDosWriteFault);
    if (target.dir == source.dir) break;
  }
  return kDosOk;
}

uint16_t DosGetAttributes(const char* path, uint8_t* attributes) {
  ResolvedPath entry;
  uint16_t status = DosResolvePath(path, false, &entry);
  if (status != kDosOk) return status;
  *attributes = DosAttributesOf(entry.host, entry.name, entry.st);
  return kDosOk;
}

uint16_t DosSetAttributes(const char* path, uint8_t attributes) {
  ResolvedPath entry;
  uint16_t status = DosResolvePath(path, false, &entry);
  if (status != kDosOk) return status;
  bool is_dir = S_ISDIR(entry.st.st_mode);
  // The directory bit can only be given back as it is; labels never exist.
  if ((attributes & kAttrVolumeLabel) || ((attributes & kAttrDirectory) && !is_dir)) {
    return kDosAccessDenied;
  }
  return StoreBits(entry.host, entry.st, attributes);
}

void DosSetSharingRetry(uint16_t, uint16_t) {
  // Nothing to set up: the host has no DOS sharing conflicts to retry.
}
