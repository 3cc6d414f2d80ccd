// Key input from caller and local keyboard; the sysop's keys.
#include "doorkit/key_input.h"

#include "console.h"
#include "doorkit/call_watch.h"
#include "doorkit/caller_line.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil.h"

namespace doorkit {

namespace {

// Sysop keys: scan codes that follow a 0 from the local keyboard.
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF9 = 0x43;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanAltD = 0x20;

void SysopKey(uint8_t scan_code) {
  if (scan_code >= kScanF1 && scan_code <= kScanF9) {
    SetStatusPage(static_cast<uint8_t>(scan_code - kScanF1 + 1));
  } else if (scan_code == kScanF10) {
    SetStatusPage(kStatusPageOff);
  } else if (scan_code == kScanAltD) {
    // Without a caller there is nothing to hide the output from.
    Kit.SnoopOn = Session.LocalMode ? true : !Kit.SnoopOn;
    DrawStatusLine();
  }
  // Arrows and every other extended key are swallowed.
}

bool CallerByteWaiting() {
  return !Session.LocalMode && CharWaiting();
}

}  // namespace

uint8_t GetKey() {
  for (;;) {
    WatchCall();
    CallWatch.InactivityLeft = CallWatch.InactivityLimit;
    // Poll both sides; give the time away only when neither has a key, so a
    // key that is already there is taken at once.
    for (;;) {
      CallWatch.WaitingForKey = true;
      WatchCall();
      CallWatch.WaitingForKey = false;
      if (ConsoleKeyPressed() || CallerByteWaiting()) break;
      if (Hooks.OnIdle) Hooks.OnIdle();
    }
    // The local keyboard wins; a caller's byte stays in the driver.
    if (ConsoleKeyPressed()) {
      uint8_t key = ConsoleReadKey();
      if (key != 0) return key;
      SysopKey(ConsoleReadKey());
      continue;
    }
    WatchCall();
    return static_cast<uint8_t>(PortCall(kFossilReceiveWait) & 0xFF);
  }
}

}  // namespace doorkit
