// Test program: marks the machine (0050:0000 := 12), hooks the timer with a
// handler that counts its ticks at 0050:0004 and chains to the machine's
// own, installs an exit procedure that clears the mark and writes the
// file named by MARKER, and stays resident with exit code 5.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "interrupts.h"
#include "runtime.h"

namespace {

FarAddress g_old_timer;
ExitProcedure g_previous = nullptr;

void Tick() {
  uint32_t count = PeekWord(0x0050, 4) | static_cast<uint32_t>(PeekWord(0x0050, 6)) << 16;
  ++count;
  PokeWord(0x0050, 6, static_cast<uint16_t>(count >> 16));
  PokeWord(0x0050, 4, static_cast<uint16_t>(count));
  ChainInterrupt(g_old_timer);
}

void ClearMark() {
  ExitProc = g_previous;
  PokeByte(0x0050, 0, 0);
  if (const char* marker = getenv("MARKER")) {
    int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
}

}  // namespace

void ProgramMain() {
  PokeByte(0x0050, 0, 12);
  g_old_timer = GetInterruptVector(kTimerInterrupt);
  HookTimerInterrupt(Tick);
  g_previous = ExitProc;
  ExitProc = ClearMark;
  TerminateAndStayResident(5);
}
