// The machine image: the PC's first megabyte as a file shared by every
// program of one virtual PC (or anonymous memory for in-process tests).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_tools.h"
#include "machine.h"
#include "machine/host_console.h"
#include "machine/host_image.h"
#include "machine/host_image_locks.h"
#include "machine/host_image_watch.h"
#include "machine/host_interrupts.h"
#include "machine/host_key_watch.h"
#include "machine/host_probes.h"
#include "machine/host_stderr_lines.h"
#include "programs/program_about.h"
#include "test_controls.h"
#include "text_codes.h"

namespace {

// What a VGA BIOS leaves after setting 80x25 text.
constexpr uint16_t kTextPageBytes = 0x1000;     // 80 x 25 cells rounded up to 4 KiB
constexpr uint16_t kColorCursorShape = 0x0607;  // start line 6, end line 7
constexpr uint16_t kMonoCursorShape = 0x0B0C;   // start line 11, end line 12
constexpr uint16_t kVgaCharacterHeight = 16;

uint8_t* g_image = nullptr;
int g_fd = -1;  // the image file, open while it is mapped: its locks hold through it
bool g_anonymous = false;
std::string g_path;  // absolute; empty for an anonymous image
dev_t g_dev = 0;
ino_t g_ino = 0;

// Ends the program before it has done anything: the image is left as it
// was found. A missing image that was only to be looked at ends with 1, every
// other image failure with kExitImageRefused.
[[noreturn]] void Refuse(const std::string& path, const std::string& why,
                         int code = kExitImageRefused) {
  HostReportLine(
      ("machine image " + path + (code == kExitImageRefused ? " refused: " : ": ") + why).c_str());
  HostReportEnd(code);
  _exit(code);
}

// A program uses a few scattered pages of the PC (BIOS data, mailbox,
// screen, ROM), but its first read of a page also maps every neighbour the
// file's cache holds (up to 16 pages around it), each then counted in the
// program's memory. So the cache is kept to the pages programs use: no
// read-ahead around a fault, and an image booted afresh is written out and
// forgotten by the cache but for the pages every program reads from its
// start (BIOS data, mailbox, text screen, mark), read back at once so that
// the next door need not wait for the disk.
void ReadPagesSingly(void* mapping) {
  madvise(mapping, kImageBytes, MADV_RANDOM);
}

void ReadStartPages(const uint8_t* image) {
  const uint32_t bda = PhysicalAddress(kBiosDataSegment, 0);
  bool mono = image[bda + kBiosVideoMode] == kVideoModeMonoText;
  const uint32_t used[] = {
      PhysicalAddress(kKeeperMailbox.segment, kKeeperMailbox.offset),
      PhysicalAddress(mono ? kMonoTextSegment : kColorTextSegment, 0),
  };
  for (uint32_t at : used) (void)*static_cast<const volatile uint8_t*>(image + at);
  (void)HostImageMarked(image);
}

void ForgetWrittenImage(uint8_t* mapping, int fd) {
  if (msync(mapping, kImageBytes, MS_SYNC) != 0) return;
  madvise(mapping, kImageBytes, MADV_DONTNEED);  // shared: the data stays in the file
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // pages other programs map stay
  ReadStartPages(mapping);
}

void Unmap() {
  HostKeyWatchForget();
  if (g_image) munmap(g_image, kImageBytes);
  if (g_fd >= 0) close(g_fd);  // and with it this program's locks on the image
  g_fd = -1;
  g_image = nullptr;
  g_path.clear();
  g_anonymous = false;
}

void PutWord(uint8_t* image, uint32_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::string DefaultImagePath() {
  std::string dir;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/vok";
  } else {
    dir = "/tmp/vok-" + std::to_string(geteuid());
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(dir + "/pc.img", std::string("cannot create its directory: ") + strerror(errno));
  }
  // The directory guards the image: it must be ours and closed to others,
  // or someone else could put their own image in its place.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Refuse(dir + "/pc.img", "its directory is not a directory");
  }
  if (st.st_uid != geteuid()) Refuse(dir + "/pc.img", "its directory is owned by another user");
  if ((st.st_mode & 077) != 0) Refuse(dir + "/pc.img", "its directory is open to other users");
  return dir + "/pc.img";
}

std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// Gives the image file all its blocks, so that no store through the mapping
// ever needs the file system to find one (on a full disk that store would
// raise SIGBUS). 0, or the error; a file system that cannot allocate ahead
// counts as done (the writing out of a new image allocates there).
int AllocateBlocks(int fd) {
  int e = posix_fallocate(fd, 0, kImageBytes);
  return e == EOPNOTSUPP ? 0 : e;
}

// Maps an open image descriptor after checking that it is safe to use.
uint8_t* MapChecked(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) Refuse(path, strerror(errno));
  if (!S_ISREG(st.st_mode)) Refuse(path, "not a regular file");
  if (st.st_uid != geteuid()) Refuse(path, "owned by another user");
  if ((st.st_mode & 022) != 0) Refuse(path, "writable by group or others");
  if (st.st_size != static_cast<off_t>(kImageBytes)) {
    Refuse(path, "its size is " + std::to_string(st.st_size) + " bytes, not " +
                     std::to_string(kImageBytes));
  }
  // A sparse image (made by hand, or by an older version) gets its blocks
  // now; on a full disk it is refused rather than mapped with holes.
  if (st.st_blocks < static_cast<blkcnt_t>(kImageBytes / 512)) {
    if (int e = AllocateBlocks(fd)) {
      Refuse(path, std::string("cannot allocate its blocks: ") + strerror(e));
    }
  }
  void* p = mmap(nullptr, kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) Refuse(path, std::string("cannot map it: ") + strerror(errno));
  ReadPagesSingly(p);
  auto* image = static_cast<uint8_t*>(p);
  if (!HostImageMarked(image)) {
    if (!HostImageCouldBePc(image)) {
      munmap(p, kImageBytes);
      Refuse(path, "not a machine image (no mark, and no BIOS data area a PC could have)");
    }
    HostMarkImage(image);
  }
  g_dev = st.st_dev;
  g_ino = st.st_ino;
  return image;
}

// Creates a fresh image and links it into place, so that no program ever
// sees a half-made image. Its blocks are allocated and written out before
// the link: an image that cannot have them all (a full disk) is never made.
// The file has no name until then (O_TMPFILE; a named temporary file where
// the file system has none), so nothing of it is left behind, not even by
// a program killed while it made it. Another program may have linked its
// own first: then that one is the machine.
void CreateImage(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = path.substr(0, slash == 0 ? 1 : slash);
  std::string temp;  // the temporary name, when the file needs one
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    temp = path + ".new." + std::to_string(getpid());
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) Refuse(path, std::string("cannot create it: ") + strerror(errno));
  auto give_up = [&](const char* step, int e) {
    close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    Refuse(path, std::string(step) + strerror(e));
  };
  if (fchmod(fd, 0600) != 0) give_up("cannot create it: ", errno);
  if (int e = AllocateBlocks(fd)) give_up("cannot allocate its blocks: ", e);
  std::vector<uint8_t> booted(kImageBytes);
  HostBootImage(booted.data());
  for (size_t done = 0; done < booted.size();) {
    ssize_t n = pwrite(fd, booted.data() + done, booted.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) give_up("cannot write it: ", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  int linked;
  if (temp.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    linked = link(temp.c_str(), path.c_str());
  }
  int e = errno;
  if (linked != 0 && e != EEXIST) give_up("cannot create it: ", e);
  close(fd);
  if (!temp.empty()) unlink(temp.c_str());
}

// A door holds its image for the whole run: a second door on it would
// take the first one's caller's answer. It ends before it touches anything
// (an image a door runs on is marked already, so mapping it wrote nothing).
void HoldForTheDoor(const std::string& path) {
  const HostProgramAbout* about = HostThisProgram();
  if (!about || !about->one_per_image) return;
  if (!HostTryLockImage(HostImageLock::kDoor)) {
    Refuse(path, "held by another door running on it; this door touched nothing", kExitImageHeld);
  }
}

}  // namespace

void HostBootImage(uint8_t* image) {
  bool mono = HostProbeMonochrome();
  memset(image, 0, kImageBytes);
  const uint32_t bda = PhysicalAddress(kBiosDataSegment, 0);
  PutWord(image, bda + kBiosEquipmentWord, mono ? kEquipmentMonochrome : kEquipmentColor80);
  PutWord(image, bda + kBiosKeyboardHead, kBiosKeyboardBufferStart);
  PutWord(image, bda + kBiosKeyboardTail, kBiosKeyboardBufferStart);
  PutWord(image, bda + kBiosKeyboardStartPointer, kBiosKeyboardBufferStart);
  PutWord(image, bda + kBiosKeyboardEndPointer, kBiosKeyboardBufferEnd);
  image[bda + kBiosVideoMode] = mono ? kVideoModeMonoText : kVideoModeColorText;
  PutWord(image, bda + kBiosVideoColumns, kScreenColumns);
  PutWord(image, bda + kBiosVideoPageBytes, kTextPageBytes);
  PutWord(image, bda + kBiosCursorShape, mono ? kMonoCursorShape : kColorCursorShape);
  PutWord(image, bda + kBiosCrtControllerPort,
          mono ? kMonoCrtControllerPort : kColorCrtControllerPort);
  image[bda + kBiosVideoRowsLess1] = kScreenRows - 1;
  PutWord(image, bda + kBiosCharacterHeight, kVgaCharacterHeight);
  const uint32_t screen = PhysicalAddress(mono ? kMonoTextSegment : kColorTextSegment, 0);
  for (uint32_t i = 0; i < kScreenBytes; i += 2) {
    image[screen + i] = ' ';
    image[screen + i + 1] = kNormalAttribute;
  }
  HostMarkImage(image);
}

void HostUseAnonymousImage() {
  if (!g_image || !g_anonymous) {
    Unmap();
    void* p = mmap(nullptr, kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      perror("anonymous machine image");
      _exit(1);
    }
    g_image = static_cast<uint8_t*>(p);
    g_anonymous = true;
  }
  HostBootImage(g_image);
  HostConsoleReset();
  HostInterruptsReset();
}

void HostImageBooted() {
  if (!g_image || g_anonymous) return;
  int fd = open(g_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  ForgetWrittenImage(g_image, fd);
  close(fd);
}

uint8_t* HostImage() {
  if (!g_image) HostUseAnonymousImage();
  return g_image;
}

void HostOpenImage(bool create_missing) {
  const char* named = getenv("VOK_PC");
  std::string path = named && named[0] ? Absolute(named) : DefaultImagePath();
  // A few rounds: another program may create or remove the image meanwhile.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && create_missing) {
      CreateImage(path);  // then open it, whoever made it
      continue;
    }
    if (fd < 0) {
      if (errno == ENOENT) Refuse(path, "no such file", 1);
      if (errno == ELOOP) Refuse(path, "is a symbolic link");
      Refuse(path, strerror(errno));
    }
    uint8_t* mapped = MapChecked(fd, path);
    // Kept for the run: it must not take a standard descriptor the board
    // left closed, or output meant for that one would land in the image.
    if (fd <= 2) {
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      close(fd);
      if (moved < 0) Refuse(path, std::string("cannot keep it open: ") + strerror(errno));
      fd = moved;
    }
    Unmap();
    g_image = mapped;
    g_fd = fd;
    HoldForTheDoor(path);
    g_path = path;
    HostWatchImage();
    HostConsoleReset();
    return;
  }
  Refuse(path, "it keeps disappearing");
}

const char* HostImagePath() {
  return g_path.c_str();
}

bool HostImageFileGone() {
  if (g_anonymous || g_path.empty()) return false;
  struct stat st;
  if (lstat(g_path.c_str(), &st) != 0) return true;
  return st.st_dev != g_dev || st.st_ino != g_ino || st.st_size != static_cast<off_t>(kImageBytes);
}

uint8_t* HostMappedImage() {
  return g_image;
}

bool HostImageIsAnonymous() {
  return g_anonymous;
}

bool HostImageFileId(uint64_t* dev, uint64_t* ino) {
  if (g_anonymous || g_path.empty()) return false;
  *dev = g_dev;
  *ino = g_ino;
  return true;
}

int HostImageFd() {
  return g_fd;
}
