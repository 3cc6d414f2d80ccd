// The programs' own live view: the local screen on the terminal the program
// runs in, when that terminal is not the caller's line. Keys typed there
// reach the keyboard buffer as a PC keyboard gives them.
#include <time.h>
#include <unistd.h>

#include <string>

#include "host_tools.h"
#include "view/host_local_view.h"
#include "view/screen_render.h"
#include "view/terminal_view.h"

namespace {

// The screen is drawn at most this often; the idle wait comes by at least
// every quarter of a second to draw what is left.
constexpr int64_t kDrawPeriodNs = 30 * 1000000LL;

int64_t g_last_draw_ns = 0;
bool g_in_pump = false;

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// At the end the terminal gets its own screen back; like a DOS screen after
// a program ends, it then shows what the program left on the PC's screen,
// down to the cursor's row (the help screen, the keeper's message).
void CloseLeavingTheScreen() {
  ScreenImage screen = CaptureScreen();
  TerminalViewClose();
  std::string text = ScreenAsAnsi(screen);
  size_t end = 0;
  for (int row = 0; row <= screen.cursor_row && end != std::string::npos; ++row) {
    end = text.find('\n', end == 0 && row == 0 ? 0 : end + 1);
  }
  if (end != std::string::npos) text.resize(end + 1);
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void HostLocalViewStart() {
  if (TerminalViewActive() || !TerminalViewOpen(0, 1)) return;
  g_last_draw_ns = NowNs();
  HostAtExit(CloseLeavingTheScreen);
}

void HostLocalViewPump() {
  if (!TerminalViewActive() || g_in_pump) return;
  g_in_pump = true;
  TerminalViewReadKeys(nullptr);
  int64_t now = NowNs();
  if (now - g_last_draw_ns >= kDrawPeriodNs) {
    TerminalViewDraw();
    g_last_draw_ns = now;
  }
  g_in_pump = false;
}

bool HostLocalViewShown() {
  return TerminalViewActive();
}

int HostLocalViewInputFd() {
  return TerminalViewInputFd();
}
