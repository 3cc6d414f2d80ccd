// Read-only files kept open between opens, their bytes in memory.
#include "dos_services/kept_files.h"

#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

// Few files are read every cycle: a prompt, perhaps its neighbour.
constexpr size_t kKeptFiles = 4;
constexpr off_t kLargestKept = 256 * 1024;
// A file changed this shortly before it was read may change again without
// its times moving (their steps are coarse on some file systems): it is
// read from the disk until it has been quiet for this long.
constexpr int64_t kSettledNs = 2 * 1000000000LL;

struct KeptFile {
  std::string host;
  int fd = -1;
  bool in_use = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime = {};
  timespec ctime = {};
  std::vector<uint8_t> bytes;
  size_t position = 0;
  uint64_t last_use = 0;
};

std::vector<KeptFile> g_kept;
uint64_t g_uses = 0;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Unchanged(const KeptFile& kept, const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_dev == kept.dev && st.st_ino == kept.ino &&
         st.st_size == kept.size && SameTime(st.st_mtim, kept.mtime) &&
         SameTime(st.st_ctim, kept.ctime);
}

int64_t Ns(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

KeptFile* ByFd(int fd) {
  for (KeptFile& kept : g_kept) {
    if (kept.fd == fd && kept.in_use) return &kept;
  }
  return nullptr;
}

void Forget(size_t index) {
  close(g_kept[index].fd);
  g_kept.erase(g_kept.begin() + static_cast<long>(index));
}

// Reads the whole file from its start; false on any error or when it is
// longer than it said.
bool ReadWhole(int fd, off_t size, std::vector<uint8_t>* bytes) {
  bytes->resize(static_cast<size_t>(size) + 1);
  size_t got = 0;
  while (got < bytes->size()) {
    ssize_t n = pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != static_cast<size_t>(size)) return false;
  bytes->resize(got);
  return true;
}

}  // namespace

int KeptFileReopen(const std::string& host, const struct stat& st) {
  for (size_t i = 0; i < g_kept.size(); ++i) {
    KeptFile& kept = g_kept[i];
    if (kept.host != host) continue;
    if (kept.in_use) return -1;  // opened twice at once: the second is a usual open
    if (!Unchanged(kept, st)) {
      Forget(i);
      return -1;
    }
    kept.in_use = true;
    kept.position = 0;
    kept.last_use = ++g_uses;
    return kept.fd;
  }
  return -1;
}

void KeptFileTake(const std::string& host, int fd) {
  struct stat before, after;
  if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > kLargestKept) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (Ns(now) - Ns(before.st_ctim) < kSettledNs || Ns(now) - Ns(before.st_mtim) < kSettledNs) {
    return;
  }
  KeptFile kept;
  if (!ReadWhole(fd, before.st_size, &kept.bytes)) return;
  // Changed while it was read: not a settled copy.
  if (fstat(fd, &after) != 0 || after.st_size != before.st_size ||
      !SameTime(after.st_mtim, before.st_mtim) || !SameTime(after.st_ctim, before.st_ctim)) {
    return;
  }
  for (size_t i = 0; i < g_kept.size(); ++i) {
    if (g_kept[i].host == host && !g_kept[i].in_use) {
      Forget(i);
      break;
    }
  }
  if (g_kept.size() >= kKeptFiles) {
    size_t oldest = g_kept.size();
    for (size_t i = 0; i < g_kept.size(); ++i) {
      if (!g_kept[i].in_use &&
          (oldest == g_kept.size() || g_kept[i].last_use < g_kept[oldest].last_use)) {
        oldest = i;
      }
    }
    if (oldest == g_kept.size()) return;  // all in use: keep none more
    Forget(oldest);
  }
  kept.host = host;
  kept.fd = fd;
  kept.in_use = true;
  kept.dev = before.st_dev;
  kept.ino = before.st_ino;
  kept.size = before.st_size;
  kept.mtime = before.st_mtim;
  kept.ctime = before.st_ctim;
  kept.last_use = ++g_uses;
  g_kept.push_back(std::move(kept));
}

bool KeptFileRead(int fd, uint8_t* to, uint16_t count, uint16_t* done) {
  KeptFile* kept = ByFd(fd);
  if (!kept) return false;
  size_t left = kept->position < kept->bytes.size() ? kept->bytes.size() - kept->position : 0;
  size_t n = count < left ? count : left;
  memcpy(to, kept->bytes.data() + kept->position, n);
  kept->position += n;
  *done = static_cast<uint16_t>(n);
  return true;
}

bool KeptFileSeek(int fd, int64_t offset, int whence, int64_t* position) {
  KeptFile* kept = ByFd(fd);
  if (!kept) return false;
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(kept->position)
                                      : static_cast<int64_t>(kept->bytes.size());
  int64_t at = base + offset;
  if (at < 0) {
    *position = -1;
    return true;
  }
  kept->position = static_cast<size_t>(at);
  *position = at;
  return true;
}

bool KeptFileClose(int fd) {
  KeptFile* kept = ByFd(fd);
  if (!kept) return false;
  kept->in_use = false;
  return true;
}
