// The watch over the call: the clock's five-second steps and minutes, the
// time left, the caller's inactivity and the carrier.
#include "doorkit/call_watch.h"

#include "clock.h"
#include "console.h"
#include "doorkit/caller_line.h"
#include "doorkit/debug_log.h"
#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "runtime.h"
#include "text_codes.h"

namespace doorkit {

CallWatchRecord CallWatch = {5, 5, false, 0, 0};

namespace {

constexpr uint8_t kInactivityMinutes = 5;
constexpr uint16_t kInactiveGoodbyeMs = 1000;
constexpr uint8_t kTimeWarningBelow = 3;

void CallHook(Hook hook) {
  if (hook) hook();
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

// Kept: no minute has been looked at, so the first look counts one off
// the caller's time (tests/vok/example_door_test.cpp,
// ExampleDoorReply.GreetsByNameAndAnswersTheKey: 45 minutes show as 44).
void ResetCallWatch() {
  CallWatch = CallWatchRecord{kInactivityMinutes, kInactivityMinutes, false, 0, 0};
}

void WatchCall() {
  ReportKeyboardRepair();
  DosTime now = GetTime();
  uint16_t step = static_cast<uint16_t>((now.minute * 60u + now.second) / 5u);
  if (step != CallWatch.LastFiveSeconds) {
    CallWatch.LastFiveSeconds = step;
    CallHook(Hooks.OnFiveSeconds);
    if (Kit.StatusLineOn) DrawStatusLine();
  }
  uint16_t minute = static_cast<uint16_t>(now.hour * 60u + now.minute);
  if (minute != CallWatch.LastMinute) {
    CallWatch.LastMinute = minute;
    CountMinute();
  }
  if (!Session.LocalMode && !Carrier()) {
    // Nothing more goes to the driver while the program ends.
    Session.LocalMode = true;
    Halt(kExitCarrierLost);
  }
}

void CountMinute() {
  Session.TimeLeft = static_cast<int16_t>(Session.TimeLeft - 1);
  CallHook(Hooks.OnMinute);
  if (Kit.StatusLineOn) DrawStatusLine();
  if (Session.TimeLeft < kTimeWarningBelow) CallHook(Hooks.OnTimeWarning);
  if (Session.TimeLeft < 1) Halt(kExitTimeUsedUp);
  // Only minutes spent waiting for a key count as inactive.
  if (Session.LocalMode || !CallWatch.WaitingForKey) return;
  CallWatch.InactivityLeft = static_cast<uint8_t>(CallWatch.InactivityLeft - 1);
  if (CallWatch.InactivityLeft == 1) SendChar(kBell);
  if (CallWatch.InactivityLeft == 0) {
    SendChar(kBell);
    SendChar(kBell);
    SendChar(kBell);
    ConsoleDelay(kInactiveGoodbyeMs);
    Halt(kExitInactive);
  }
}

}  // namespace doorkit
