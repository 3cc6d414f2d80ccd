// A minimal door on the FOSSIL line for the driver tests. It opens the
// driver (probe, then port 0, then hardware flow control), sends a greeting
// holding FFh bytes, then waits in the idle wait: every byte it receives is
// appended to $RECEIVED; lost carrier ends it with Halt(1). With $TAKE it
// ends normally after that many bytes. An exit procedure writes the exit
// code to $MARKER.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fossil.h"
#include "idle.h"
#include "runtime.h"

namespace {

ExitProcedure previous_exit = nullptr;

void WriteMarker() {
  ExitProc = previous_exit;
  const char* path = getenv("MARKER");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "%d", ExitCode);
  fclose(f);
}

uint16_t Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t cx = 0,
              const uint8_t* block = nullptr) {
  FossilRegisters r{ah, al, 0, cx, dx, block};
  return FossilCall(r);
}

bool Carrier() {
  return Call(kFossilStatus) & kFossilStatusCarrier;
}

void SendAll(const uint8_t* bytes, uint16_t count) {
  while (count > 0) {
    uint16_t taken = Call(kFossilWriteBlock, 0, 0, count, bytes);
    bytes += taken;
    count = static_cast<uint16_t>(count - taken);
    if (!Carrier()) Halt(1);
    if (count > 0) IdleWait();
  }
}

}  // namespace

constexpr uint8_t kGreeting[] = {'h', 'i', 0xFF, ' ', 0xFF, 0xFF, '!', '\r', '\n'};

void ProgramMain() {
  previous_exit = ExitProc;
  ExitProc = WriteMarker;
  if (Call(kFossilInitialiseExtended, 0, kFossilProbePort) != kFossilSignature) Halt(2);
  if (Call(kFossilInitialiseExtended, 0, 0) != kFossilSignature) Halt(2);
  Call(kFossilFlowControl, kFossilFlowCtsRts);
  SendAll(kGreeting, sizeof kGreeting);

  const char* received_path = getenv("RECEIVED");
  int received =
      received_path ? open(received_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  long take = getenv("TAKE") ? atol(getenv("TAKE")) : 0;
  long taken = 0;
  for (;;) {
    uint16_t status = Call(kFossilStatus);
    if (!(status & kFossilStatusCarrier)) Halt(1);
    if (status & kFossilStatusReceiveReady) {
      uint8_t byte = static_cast<uint8_t>(Call(kFossilReceiveWait));
      if (received >= 0 && write(received, &byte, 1) != 1) Halt(3);
      if (take > 0 && ++taken == take) return;
      continue;
    }
    IdleWait();
  }
}
