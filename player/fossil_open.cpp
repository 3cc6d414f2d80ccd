// The door's FOSSIL line: probed and initialised for the drop file's port.
#include "player/fossil_open.h"

#include "doorkit/drop_file.h"
#include "doorkit/session.h"
#include "fossil.h"

namespace {
uint16_t Initialise(uint8_t function, uint16_t port) {
  FossilRegisters regs{};
  regs.ah = function;
  regs.bx = 0;
  regs.dx = port;
  return FossilCall(regs);
}
}  // namespace

bool FossilOpen() {
  if (Session.LocalMode) return true;
  uint8_t function = kFossilInitialiseExtended;
  if (Initialise(kFossilInitialiseExtended, kFossilProbePort) != kFossilSignature) {
    function = kFossilInitialise;
    Initialise(kFossilInitialise, kFossilProbePort);
  }
  bool answered = Initialise(function, Session.CommPort) == kFossilSignature;
  if (!Kit.OutputBuffered) PortSetUp();
  return answered;
}
