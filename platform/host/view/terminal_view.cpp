// The live view: raw terminal, alternate screen, differential redraw,
// keys into the keyboard buffer.
#include "view/terminal_view.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "host_tools.h"
#include "view/screen_render.h"

namespace {

// Alternate screen, and modified keys reported where the terminal can
// (xterm's modifyOtherKeys), so Ctrl-Enter is told from Enter.
constexpr char kEnter[] = "\x1b[?1049h\x1b[>4;1m";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[>4m\x1b[?1049l";

// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kEscPauseMs = 40;

int g_in = -1;
int g_out = -1;
bool g_active = false;
pid_t g_owner = 0;  // a forked child (a resident part) has no view
bool g_input_open = false;
termios g_saved;
TerminalScreen g_screen;
TerminalKeyParser g_parser;

volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_continued = 0;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_fatal[5];
struct sigaction g_old_winch, g_old_cont;

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone
    }
  }
}

termios RawMode(termios t) {
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Only async-signal-safe calls: also used on the way out of a fatal signal.
void Restore() {
  if (!g_active) return;
  g_active = false;
  if (getpid() != g_owner) return;
  WriteAll(g_out, kLeave, sizeof kLeave - 1);
  tcsetattr(g_in, TCSANOW, &g_saved);
}

void OnFatalSignal(int sig) {
  Restore();
  // The handler was installed to run once: the signal now does what it did.
  raise(sig);
}

void OnWinch(int) {
  g_redraw = 1;
}
void OnCont(int) {
  g_continued = 1;
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

void TypeKeys(const std::vector<PcKey>& keys, const PcKey* quit_key, ViewInput& input) {
  for (const PcKey& key : keys) {
    if (quit_key && key == *quit_key) {
      input.quit = true;
      continue;
    }
    HostTypeKey(key.character, key.scan_code);  // a full buffer drops it, as a PC does
    ++input.keys;
  }
}

}  // namespace

bool TerminalViewOpen(int in_fd, int out_fd) {
  if (TerminalViewActive()) return true;
  if (!isatty(in_fd) || !isatty(out_fd)) return false;
  if (tcgetpgrp(in_fd) != getpgrp()) return false;  // in the background
  if (tcgetattr(in_fd, &g_saved) != 0) return false;
  termios raw = RawMode(g_saved);
  if (tcsetattr(in_fd, TCSANOW, &raw) != 0) return false;
  g_in = in_fd;
  g_out = out_fd;
  g_owner = getpid();
  g_active = true;
  g_input_open = true;
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    Install(kFatalSignals[i], OnFatalSignal, SA_RESETHAND, &g_old_fatal[i]);
  }
  Install(SIGWINCH, OnWinch, SA_RESTART, &g_old_winch);
  Install(SIGCONT, OnCont, SA_RESTART, &g_old_cont);
  WriteAll(g_out, kEnter, sizeof kEnter - 1);
  g_screen.Invalidate();
  TerminalViewDraw();
  return true;
}

void TerminalViewClose() {
  if (!TerminalViewActive()) {
    g_active = false;
    return;
  }
  Restore();
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  }
  sigaction(SIGWINCH, &g_old_winch, nullptr);
  sigaction(SIGCONT, &g_old_cont, nullptr);
}

bool TerminalViewActive() {
  return g_active;
}

int TerminalViewInputFd() {
  return g_active && g_input_open ? g_in : -1;
}

bool TerminalViewDraw() {
  if (!TerminalViewActive()) return false;
  if (g_continued) {
    // A shell may have reset the terminal while the process was stopped.
    g_continued = 0;
    termios raw = RawMode(g_saved);
    tcsetattr(g_in, TCSANOW, &raw);
    WriteAll(g_out, kEnter, sizeof kEnter - 1);
    g_screen.Invalidate();
  }
  if (g_redraw) {
    g_redraw = 0;
    g_screen.Invalidate();
  }
  std::string bytes = g_screen.Update(CaptureScreen());
  if (bytes.empty()) return false;
  WriteAll(g_out, bytes.data(), bytes.size());
  return true;
}

ViewInput TerminalViewReadKeys(const PcKey* quit_key) {
  ViewInput input;
  if (!TerminalViewActive() || !g_input_open) return input;
  std::vector<PcKey> keys;
  int wait_ms = 0;
  for (;;) {
    pollfd p = {g_in, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) break;
    if (r <= 0) {
      // Nothing more came: a lone ESC was the Esc key.
      if (wait_ms > 0) g_parser.Flush(keys);
      break;
    }
    uint8_t buffer[256];
    ssize_t n = read(g_in, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      g_parser.Flush(keys);
      g_input_open = false;
      input.closed = true;
      break;
    }
    g_parser.Feed(buffer, static_cast<size_t>(n), keys);
    wait_ms = g_parser.Pending() ? kEscPauseMs : 0;
  }
  TypeKeys(keys, quit_key, input);
  return input;
}
