// The keyboard futex watched beside the caller's line. The idle wait of a
// door sleeps in poll on the line, which cannot also wait on a futex; a
// thread of this backend waits on the futex word and the door's poll
// watches an eventfd the thread signals. The thread only ever sleeps in the
// kernel: it never reads the image itself (the kernel compares the word),
// runs none of the system's code, and costs no wake-up while no key comes.
#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "machine/host_key_watch.h"
#include "machine/host_keyboard.h"

namespace {

// Bumped by the door to make the thread look at word and value again.
std::atomic<uint32_t> g_control{0};
std::atomic<uint32_t*> g_word{nullptr};
std::atomic<uint32_t> g_seen{0};

int g_event = -1;
bool g_started = false;
bool g_failed = false;
// What the thread watches now (door side): armed, on which word, for which value.
bool g_armed = false;
uint32_t* g_armed_word = nullptr;
uint32_t g_armed_seen = 0;

long WaitPrivate(std::atomic<uint32_t>* word, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr,
                 nullptr, 0);
}

// Sleeps until the keyboard word differs from `seen` or is woken, or the
// control word moves on. True for the keyboard.
bool WaitEither(uint32_t* word, uint32_t seen, uint32_t control) {
  futex_waitv waiters[2] = {};
  waiters[0].val = seen;
  waiters[0].uaddr = reinterpret_cast<uintptr_t>(word);
  waiters[0].flags = FUTEX_32;  // shared: other programs type into the image
  waiters[1].val = control;
  waiters[1].uaddr = reinterpret_cast<uintptr_t>(&g_control);
  waiters[1].flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
  for (;;) {
    long r = syscall(SYS_futex_waitv, waiters, 2, 0, nullptr, CLOCK_MONOTONIC);
    if (g_control.load(std::memory_order_acquire) != control) return false;
    if (r == 0 || (r < 0 && errno == EAGAIN)) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;  // the word is gone (EFAULT): wait to be armed again
  }
}

void* Watch(void*) {
  uint32_t control = g_control.load(std::memory_order_acquire);
  for (;;) {
    uint32_t* word = g_word.load(std::memory_order_acquire);
    uint32_t seen = g_seen.load(std::memory_order_acquire);
    bool key = word && WaitEither(word, seen, control);
    if (key) {
      uint64_t one = 1;
      ssize_t ignored = write(g_event, &one, sizeof one);
      (void)ignored;
    }
    // Until the door arms it again, the thread has nothing to watch.
    while (g_control.load(std::memory_order_acquire) == control) WaitPrivate(&g_control, control);
    control = g_control.load(std::memory_order_acquire);
  }
  return nullptr;
}

// A child of fork has no watcher thread: it starts its own when it waits.
void AfterFork() {
  if (g_event >= 0) close(g_event);
  g_event = -1;
  g_started = false;
  g_failed = false;
  g_armed = false;
}

// The thread's frames are a few hundred bytes and it takes no signal, so
// the least stack the C library allows is plenty; the address sanitizer's
// own frames and bookkeeping want more.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VOK_ADDRESS_SANITIZER)
constexpr size_t kWatcherStackBytes = 64 * 1024;
#else
constexpr size_t kWatcherStackBytes = 16 * 1024;
#endif

size_t WatcherStackBytes() {
  long least = sysconf(_SC_THREAD_STACK_MIN);
  return least > static_cast<long>(kWatcherStackBytes) ? static_cast<size_t>(least)
                                                       : kWatcherStackBytes;
}

bool Start() {
  if (g_started) return true;
  if (g_failed) return false;
  g_failed = true;
  g_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (g_event < 0) return false;
  // The thread takes no signal: the door's own wait hears them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, WatcherStackBytes());
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int r = pthread_create(&thread, &attr, Watch, nullptr);
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (r != 0) {
    close(g_event);
    g_event = -1;
    return false;
  }
  static bool registered = false;
  if (!registered) pthread_atfork(nullptr, nullptr, AfterFork);
  registered = true;
  g_failed = false;
  g_started = true;
  return true;
}

}  // namespace

int HostKeyWatchArm(uint32_t seen) {
  if (!Start()) return -1;
  uint32_t* word = HostKeyboardFutexWord();
  if (g_armed && g_armed_word == word && g_armed_seen == seen) return g_event;
  g_word.store(word, std::memory_order_release);
  g_seen.store(seen, std::memory_order_release);
  g_control.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&g_control), FUTEX_WAKE_PRIVATE, 1, nullptr,
          nullptr, 0);
  g_armed = true;
  g_armed_word = word;
  g_armed_seen = seen;
  return g_event;
}

void HostKeyWatchTake() {
  if (g_event < 0) return;
  uint64_t count;
  ssize_t ignored = read(g_event, &count, sizeof count);
  (void)ignored;
  g_armed = false;
}

void HostKeyWatchForget() {
  g_armed = false;
}
