// The door's FOSSIL line: probed and initialised for the drop file's port.
#include "player/fossil_open.h"

#include "doorkit/drop_file.h"
#include "doorkit/session.h"
#include "fossil.h"

bool FossilOpen() {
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
