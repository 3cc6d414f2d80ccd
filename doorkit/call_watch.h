// The watch over the call: the time left, the caller's inactivity and the
// carrier, looked at by every write and every key wait. Each of these can
// end the program.
#pragma once

#include <stdint.h>

namespace doorkit {

struct CallWatchRecord {
  uint8_t InactivityLimit;  // minutes without a key before the door ends
  uint8_t InactivityLeft;
  bool WaitingForKey;        // only minutes spent waiting count as inactive
  uint16_t LastMinute;       // minute of the day at the last look
  uint16_t LastFiveSeconds;  // five-second step of the hour at the last look
};

extern CallWatchRecord CallWatch;

// Start values: five minutes of inactivity allowed, nothing looked at yet.
void ResetCallWatch();

// Looks at the clock and the line: the five-second hook and status line,
// the minute (see CountMinute), the carrier. Ends the program with
// kExitCarrierLost when the carrier is gone.
void WatchCall();
// A minute of the call gone: one minute less, the minute hook and the
// status line, the time warning below three minutes. Ends the program with
// kExitTimeUsedUp when no time is left, and with kExitInactive after the
// caller's allowed minutes without a key.
void CountMinute();

}  // namespace doorkit
