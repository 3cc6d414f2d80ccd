// The caller's line through the FOSSIL driver: the port opened for the drop
// file's port, bytes sent one at a time, the status the watch reads.
#include "doorkit/caller_line.h"

#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "fossil.h"
#include "runtime.h"

namespace doorkit {

uint16_t PortCall(uint8_t function, uint8_t al, uint16_t cx, const uint8_t* block) {
  return FossilFunction(function, Session.CommPort, al, cx, block);
}

// The extended initialise is tried on the probe port first; without the signature the plain one is
// used. Only the call on the door's own port decides the result.
bool OpenCallerLine() {
  if (Session.LocalMode) return true;
  uint8_t function = kFossilInitialiseExtended;
  if (FossilFunction(kFossilInitialiseExtended, kFossilProbePort) != kFossilSignature) {
    function = kFossilInitialise;
    FossilFunction(kFossilInitialise, kFossilProbePort);
  }
  bool answered = FossilFunction(function, Session.CommPort) == kFossilSignature;
  if (!Kit.OutputBuffered) PortSetUp();
  return answered;
}

void PortSetUp() {
  if (Session.LocalMode || Kit.OutputBuffered) return;
  FossilFunction(kFossilFlowControl, Session.CommPort, kFossilFlowCtsRts);
}

// Does not look at the call itself: WatchCall reaches this through CountMinute's bell, so a look
// here could recurse.
void SendChar(uint8_t ch) {
  if (Session.LocalMode) return;
  if (!Kit.OutputBuffered) {
    SecondWatch waited;
    while (!(PortCall(kFossilStatus) & kFossilStatusOutputEmpty)) {
      if (waited.Look() > kStallSecondChanges) Halt(kExitDriverGaveUp);
      KitIdle();
    }
  }
  // A fresh watch, so the wait for an empty output buffer above does not shorten the time allowed
  // here.
  SecondWatch refused;
  for (;;) {
    // Counted before the try and tested after it: a byte taken on the last try still returns. With
    // a limit of 60, the 61st change of second gives up.
    refused.Look();
    if (PortCall(kFossilTransmitNoWait, ch) == 1) return;
    if (refused.changes > kStallSecondChanges) Halt(kExitDriverGaveUp);
    KitIdle();
  }
}

bool CharWaiting() {
  if (Session.LocalMode) return false;
  return (PortCall(kFossilStatus) & kFossilStatusReceiveReady) != 0;
}

bool Carrier() {
  if (Session.LocalMode) return true;
  return (PortCall(kFossilStatus) & kFossilStatusCarrier) != 0;
}

}  // namespace doorkit
