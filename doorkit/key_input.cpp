// Key input from caller and local keyboard; the time, inactivity and
// carrier watch.
#include "doorkit/key_input.h"

#include "clock.h"
#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/debug_log.h"
#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil.h"
#include "runtime.h"
#include "text_codes.h"

uint8_t InactivityLimit = 5, InactivityLeft = 5;
bool WaitingForKey = false;
uint16_t LastMinute = 0, LastFiveSeconds = 0;

namespace {

// Sysop keys: scan codes that follow a 0 from the local keyboard.
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF9 = 0x43;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanAltD = 0x20;

constexpr uint16_t kInactiveGoodbyeMs = 1000;
constexpr uint8_t kTimeWarningBelow = 3;

void CallHook(Hook hook) {
  if (hook) hook();
}

uint16_t PortCall(uint8_t function) {
  return FossilFunction(function, Session.CommPort);
}

uint16_t PortStatus() {
  return PortCall(kFossilStatus);
}

void SysopKey(uint8_t scan_code) {
  if (scan_code >= kScanF1 && scan_code <= kScanF9) {
    SetStatusPage(static_cast<uint8_t>(scan_code - kScanF1 + 1));
  } else if (scan_code == kScanF10) {
    SetStatusPage(kStatusPageOff);
  } else if (scan_code == kScanAltD) {
    // Without a caller there is nothing to hide the output from.
    SnoopOn = Session.LocalMode ? true : !SnoopOn;
    StatusLine();
  }
  // Arrows and every other extended key are swallowed.
}

bool CallerByteWaiting() {
  return !Session.LocalMode && CharWaiting();
}

String HexWord(uint16_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  String text;
  for (int shift = 12; shift >= 0; shift -= 4) text = text + kDigits[(value >> shift) & 0xF];
  return text + 'h';
}

// The console empties a keyboard buffer whose pointers no PC could have;
// the sysop learns of it from the log.
void ReportKeyboardRepair() {
  uint16_t head, tail;
  if (!ConsoleKeyboardRepaired(&head, &tail)) return;
  WriteDebug("Keyboard buffer pointers out of range (head " + HexWord(head) + ", tail " +
             HexWord(tail) + "): buffer emptied");
}

}  // namespace

void KeyInputInit() {
  InactivityLimit = 5;
  InactivityLeft = 5;
  WaitingForKey = false;
  LastMinute = 0;
  LastFiveSeconds = 0;
}

uint8_t GetKey() {
  for (;;) {
    CheckTime();
    InactivityLeft = InactivityLimit;
    // Poll both sides; give the time away only when neither has a key, so a
    // key that is already there is taken at once.
    for (;;) {
      WaitingForKey = true;
      CheckTime();
      WaitingForKey = false;
      if (ConsoleKeyPressed() || CallerByteWaiting()) break;
      CallHook(Hooks.OnIdle);
    }
    // The local keyboard wins; a caller's byte stays in the driver.
    if (ConsoleKeyPressed()) {
      uint8_t key = ConsoleReadKey();
      if (key != 0) return key;
      SysopKey(ConsoleReadKey());
      continue;
    }
    CheckTime();
    return static_cast<uint8_t>(PortCall(kFossilReceiveWait) & 0xFF);
  }
}

bool CharWaiting() {
  if (Session.LocalMode) return false;
  return (PortStatus() & kFossilStatusReceiveReady) != 0;
}

bool Carrier() {
  if (Session.LocalMode) return true;
  return (PortStatus() & kFossilStatusCarrier) != 0;
}

void CheckTime() {
  ReportKeyboardRepair();
  DosTime now = GetTime();
  uint16_t step = static_cast<uint16_t>((now.minute * 60u + now.second) / 5u);
  if (step != LastFiveSeconds) {
    LastFiveSeconds = step;
    CallHook(Hooks.OnFiveSeconds);
    if (Kit.StatusLineOn) StatusLine();
  }
  uint16_t minute = static_cast<uint16_t>(now.hour * 60u + now.minute);
  if (minute != LastMinute) {
    LastMinute = minute;
    MinuteTick();
  }
  if (!Session.LocalMode && !Carrier()) {
    // Nothing more goes to the driver while the program ends.
    Session.LocalMode = true;
    Halt(kExitCarrierLost);
  }
}

void MinuteTick() {
  Session.TimeLeft = static_cast<int16_t>(Session.TimeLeft - 1);
  CallHook(Hooks.OnMinute);
  if (Kit.StatusLineOn) StatusLine();
  if (Session.TimeLeft < kTimeWarningBelow) CallHook(Hooks.OnTimeWarning);
  if (Session.TimeLeft < 1) Halt(kExitTimeUsedUp);
  // Only minutes spent waiting for a key count as inactive.
  if (Session.LocalMode || !WaitingForKey) return;
  InactivityLeft = static_cast<uint8_t>(InactivityLeft - 1);
  if (InactivityLeft == 1) SendChar(kBell);
  if (InactivityLeft == 0) {
    SendChar(kBell);
    SendChar(kBell);
    SendChar(kBell);
    ConsoleDelay(kInactiveGoodbyeMs);
    Halt(kExitInactive);
  }
}

void DoNothing() {}
