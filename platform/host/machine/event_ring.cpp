// The kernel's watches through an io_uring of our own: multishot polls whose
// wake-ups the kernel queues as deferred work and flags in the ring's
// shared flags word (set by the waker, in its own system call). The flag
// alone says "something woke"; the work runs, and the completions are
// taken, only when a watch is asked and the flag is up.
#include <errno.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "host_tools.h"
#include "machine/host_event_ring.h"

namespace {

constexpr unsigned kEntries = 8;
constexpr int kWatches = 8;

struct Watch {
  uint32_t seen = kHostEventsUnknown;  // reported since the last take
  int fd = -1;
  uint32_t events = 0;
  uint32_t generation = 0;
  bool used = false;
  bool armed = false;  // a multishot poll stands in the kernel
  bool broken = false;
};

struct Ring {
  int fd = -1;
  bool tried = false;
  uint8_t* sq = nullptr;
  size_t sq_bytes = 0;
  uint8_t* cq = nullptr;
  size_t cq_bytes = 0;
  io_uring_sqe* sqes = nullptr;
  size_t sqe_bytes = 0;
  std::atomic<uint32_t>* sq_head = nullptr;
  std::atomic<uint32_t>* sq_tail = nullptr;
  uint32_t sq_mask = 0;
  uint32_t* sq_array = nullptr;
  std::atomic<uint32_t>* sq_flags = nullptr;
  std::atomic<uint32_t>* cq_head = nullptr;
  std::atomic<uint32_t>* cq_tail = nullptr;
  uint32_t cq_mask = 0;
  io_uring_cqe* cqes = nullptr;
};

Ring g_ring;
Watch g_watches[kWatches];

long Enter(unsigned submit, unsigned flags) {
  long r;
  do {
    r = syscall(SYS_io_uring_enter, g_ring.fd, submit, 0, flags, nullptr, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Lets go of the ring; its watches answer "look" from then on. A ring that
// failed is not tried again; one closed at the program's end may be made
// again by a program (a test) that goes on.
void Close(bool failed) {
  if (g_ring.sq) munmap(g_ring.sq, g_ring.sq_bytes);
  if (g_ring.cq && g_ring.cq != g_ring.sq) munmap(g_ring.cq, g_ring.cq_bytes);
  if (g_ring.sqes) munmap(g_ring.sqes, g_ring.sqe_bytes);
  if (g_ring.fd >= 0) close(g_ring.fd);
  g_ring = Ring();
  g_ring.tried = failed;
  for (Watch& w : g_watches) w.broken = true;
}

// A child of fork may not use its parent's ring (one submitter only).
void AfterFork() {
  if (g_ring.fd >= 0) Close(false);
}

void UnwatchAll();

bool Open() {
  if (g_ring.fd >= 0) return true;
  if (g_ring.tried) return false;
  g_ring.tried = true;
  io_uring_params p;
  memset(&p, 0, sizeof p);
  p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
  int fd = static_cast<int>(syscall(SYS_io_uring_setup, kEntries, &p));
  if (fd < 0) return false;
  // Never one of the standard numbers a board left closed: output meant
  // for them would land here, and a line there would be this ring.
  if (fd <= STDERR_FILENO) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    if (moved < 0) return false;
    fd = moved;
  }
  g_ring.fd = fd;
  g_ring.sq_bytes = p.sq_off.array + p.sq_entries * sizeof(uint32_t);
  g_ring.cq_bytes = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
  if (single && g_ring.cq_bytes > g_ring.sq_bytes) g_ring.sq_bytes = g_ring.cq_bytes;
  void* sq = mmap(nullptr, g_ring.sq_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                  IORING_OFF_SQ_RING);
  if (sq == MAP_FAILED) {
    Close(true);
    return false;
  }
  g_ring.sq = static_cast<uint8_t*>(sq);
  if (single) {
    g_ring.cq = g_ring.sq;
  } else {
    void* cq = mmap(nullptr, g_ring.cq_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                    IORING_OFF_CQ_RING);
    if (cq == MAP_FAILED) {
      Close(true);
      return false;
    }
    g_ring.cq = static_cast<uint8_t*>(cq);
  }
  g_ring.sqe_bytes = p.sq_entries * sizeof(io_uring_sqe);
  void* sqes = mmap(nullptr, g_ring.sqe_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                    fd, IORING_OFF_SQES);
  if (sqes == MAP_FAILED) {
    Close(true);
    return false;
  }
  g_ring.sqes = static_cast<io_uring_sqe*>(sqes);
  auto at = [](uint8_t* base, uint32_t offset) {
    return reinterpret_cast<std::atomic<uint32_t>*>(base + offset);
  };
  g_ring.sq_head = at(g_ring.sq, p.sq_off.head);
  g_ring.sq_tail = at(g_ring.sq, p.sq_off.tail);
  g_ring.sq_mask = *reinterpret_cast<uint32_t*>(g_ring.sq + p.sq_off.ring_mask);
  g_ring.sq_array = reinterpret_cast<uint32_t*>(g_ring.sq + p.sq_off.array);
  g_ring.sq_flags = at(g_ring.sq, p.sq_off.flags);
  g_ring.cq_head = at(g_ring.cq, p.cq_off.head);
  g_ring.cq_tail = at(g_ring.cq, p.cq_off.tail);
  g_ring.cq_mask = *reinterpret_cast<uint32_t*>(g_ring.cq + p.cq_off.ring_mask);
  g_ring.cqes = reinterpret_cast<io_uring_cqe*>(g_ring.cq + p.cq_off.cqes);
  static bool registered = false;
  if (!registered) pthread_atfork(nullptr, nullptr, AfterFork);
  registered = true;
  // The ring's polls hold the line's file: let go of it before the end, so
  // that the caller sees the line close when the program does.
  HostAtExit(UnwatchAll);
  return true;
}

uint64_t Tag(int index) {
  return (static_cast<uint64_t>(g_watches[index].generation) << 8) | static_cast<uint64_t>(index);
}

// Puts one request in the submission queue and hands it to the kernel.
bool Submit(uint8_t opcode, int fd, uint32_t events, uint32_t len, uint64_t addr, uint64_t data) {
  uint32_t tail = g_ring.sq_tail->load(std::memory_order_relaxed);
  uint32_t slot = tail & g_ring.sq_mask;
  io_uring_sqe* e = &g_ring.sqes[slot];
  memset(e, 0, sizeof *e);
  e->opcode = opcode;
  e->fd = fd;
  e->poll32_events = events;
  e->len = len;
  e->addr = addr;
  e->user_data = data;
  g_ring.sq_array[slot] = slot;
  g_ring.sq_tail->store(tail + 1, std::memory_order_release);
  return Enter(1, 0) == 1;
}

void Arm(int index) {
  Watch& w = g_watches[index];
  w.armed = Submit(IORING_OP_POLL_ADD, w.fd, w.events, IORING_POLL_ADD_MULTI, 0, Tag(index));
  if (!w.armed) w.broken = true;
}

bool Pending() {
  return (g_ring.sq_flags->load(std::memory_order_acquire) & IORING_SQ_TASKRUN) != 0 ||
         g_ring.cq_head->load(std::memory_order_relaxed) !=
             g_ring.cq_tail->load(std::memory_order_acquire);
}

// Runs the kernel's deferred work and takes every completion: each says
// what its descriptor showed. A wake whose descriptor shows none of the
// watched events posts nothing, and changed nothing a look would show.
void Settle() {
  // Completions the ring had no room for come later: until then nothing
  // is known for sure.
  bool overflow = (g_ring.sq_flags->load(std::memory_order_acquire) & IORING_SQ_CQ_OVERFLOW) != 0;
  if (Enter(0, IORING_ENTER_GETEVENTS) < 0 && errno == EEXIST) {
    Close(true);
    return;
  }
  uint32_t head = g_ring.cq_head->load(std::memory_order_relaxed);
  uint32_t tail = g_ring.cq_tail->load(std::memory_order_acquire);
  for (; head != tail; ++head) {
    const io_uring_cqe& c = g_ring.cqes[head & g_ring.cq_mask];
    int index = static_cast<int>(c.user_data & 0xFF);
    if (index >= kWatches) continue;
    Watch& w = g_watches[index];
    if (!w.used || (c.user_data >> 8) != w.generation) continue;
    if (c.res < 0 && c.res != -ECANCELED) w.broken = true;
    if (c.res > 0) w.seen |= static_cast<uint32_t>(c.res);
    if (!(c.flags & IORING_CQE_F_MORE)) w.armed = false;
  }
  g_ring.cq_head->store(head, std::memory_order_release);
  for (int i = 0; i < kWatches; ++i) {
    Watch& w = g_watches[i];
    if (!w.used) continue;
    if (overflow) w.seen = kHostEventsUnknown;
    if (!w.armed && !w.broken) {
      // Between the end and the new poll a wake may have gone unposted.
      w.seen = kHostEventsUnknown;
      Arm(i);
    }
  }
}

}  // namespace

int HostEventWatch(int fd, uint32_t events) {
  if (fd < 0 || !Open()) return -1;
  for (int i = 0; i < kWatches; ++i) {
    Watch& w = g_watches[i];
    if (w.used) continue;
    uint32_t generation = w.generation + 1;
    w = Watch();
    w.used = true;
    w.fd = fd;
    w.events = events;
    w.generation = generation & 0xFFFFFF;
    Arm(i);
    if (w.broken) {
      w.used = false;
      return -1;
    }
    return i;
  }
  return -1;
}

void HostEventUnwatch(int watch) {
  if (watch < 0 || watch >= kWatches || !g_watches[watch].used) return;
  Watch& w = g_watches[watch];
  if (g_ring.fd >= 0 && w.armed) {
    // The poll holds the descriptor's file; the removal lets go of it.
    Submit(IORING_OP_POLL_REMOVE, -1, 0, 0, Tag(watch), 0);
    Enter(0, IORING_ENTER_GETEVENTS);
  }
  w.used = false;
  w.armed = false;
  if (g_ring.fd >= 0) Settle();
}

uint32_t HostEventTake(int watch) {
  if (watch < 0 || watch >= kWatches || g_ring.fd < 0) return kHostEventsUnknown;
  if (Pending()) Settle();
  Watch& w = g_watches[watch];
  if (!w.used || w.broken) return kHostEventsUnknown;
  uint32_t seen = w.seen;
  w.seen = 0;
  return seen;
}

namespace {

void UnwatchAll() {
  for (int i = 0; i < kWatches; ++i) HostEventUnwatch(i);
  Close(false);
}

}  // namespace

bool HostEventWatching(int watch) {
  return watch >= 0 && watch < kWatches && g_ring.fd >= 0 && g_watches[watch].used &&
         !g_watches[watch].broken;
}
