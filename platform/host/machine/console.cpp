// The PC text console on the machine image: the screen through
// platform/common/text_screen.cpp, keys from the BIOS keyboard buffer, the
// local view kept up to date after every change of the screen.
#include "console.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fossil/host_callers_line.h"
#include "host_tools.h"
#include "machine/host_clock.h"
#include "machine/host_console.h"
#include "machine/host_idle.h"
#include "machine/host_keyboard.h"
#include "platform/common/text_screen.h"
#include "test_controls.h"
#include "view/host_local_view.h"

namespace {

int g_pending_scan = -1;  // scan code of an extended key whose 0 was read

}  // namespace

void TextScreenCursorMoved(uint16_t) {}  // the local view draws the cursor
void TextScreenBell() {}                 // nothing on the screen
void TextScreenBeforeOutput() {
  HostCheckTermination();
}
void TextScreenAfterOutput() {
  HostLocalViewPump();
}

void HostConsoleReset() {
  TextScreenResetAttribute();
  g_pending_scan = -1;
}

void ConsoleStart() {
  const char* local = getenv("VOK_LOCAL");
  bool off = local && strcmp(local, "off") == 0;
  if (!off && isatty(0) && isatty(1) && !HostIsCallersLine(0) && !HostIsCallersLine(1))
    HostLocalViewStart();
}

bool ConsoleKeyPressed() {
  HostCheckTermination();
  HostLocalViewPump();
  return g_pending_scan >= 0 || HostKeyboardWaiting();
}

uint8_t ConsoleReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  uint16_t key;
  for (;;) {
    HostCheckTermination();
    HostLocalViewPump();
    if (HostKeyboardTake(&key)) break;
    HostIdle(false);  // a local key is awaited, not the caller's line
  }
  uint8_t character = static_cast<uint8_t>(key);
  if (character == 0) g_pending_scan = key >> 8;
  return character;
}

void ConsoleDelay(uint16_t ms) {
  HostCheckTermination();
  if (HostClockIsManual()) {
    HostClockAdvance(ms);
    HostLocalViewPump();
    return;
  }
  int64_t deadline = HostMonotonicNs() + static_cast<int64_t>(ms) * 1000000 / HostClockRate();
  for (;;) {
    int64_t left = deadline - HostMonotonicNs();
    if (left <= 0) break;
    int view = HostLocalViewInputFd();
    if (HostSleep(left, &view, 1) == 0) HostLocalViewPump();
    HostCheckTermination();
  }
  HostLocalViewPump();
}
