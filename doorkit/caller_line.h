// The caller's line through the FOSSIL driver: opening it, single bytes,
// the carrier and the receive state.
#pragma once

#include <stdint.h>

#include "clock.h"

namespace doorkit {

// Clock-second changes a stalled driver is allowed before the door gives up
// with kExitDriverGaveUp.
constexpr uint32_t kStallSecondChanges = 60;

// Counts changes of the clock's second (hours, minutes, seconds) since the
// watch started, the measure of how long the driver has been stalled.
struct SecondWatch {
  DosTime noted = GetTime();
  uint32_t changes = 0;

  uint32_t Look() {
    DosTime now = GetTime();
    if (now.hour != noted.hour || now.minute != noted.minute || now.second != noted.second) {
      ++changes;
      noted = now;
    }
    return changes;
  }
};

// One driver call on the door's port.
uint16_t PortCall(uint8_t function, uint8_t al = 0, uint16_t cx = 0,
                  const uint8_t* block = nullptr);

// Probes the driver and initialises the door's port (always true in local
// mode); then the flow control. False when no driver answered.
bool OpenCallerLine();
// Hardware flow control on the door's port, unless output is buffered.
void PortSetUp();

// One byte to the caller (nothing in local mode). Ends the program with
// kExitDriverGaveUp when the driver takes nothing for a minute.
void SendChar(uint8_t ch);
// A byte from the caller is waiting (never in local mode).
bool CharWaiting();
// The caller is still there (always in local mode).
bool Carrier();

}  // namespace doorkit
