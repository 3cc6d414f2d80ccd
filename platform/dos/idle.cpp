// Giving the processor away: DOS's idle call (int 28h, for resident
// programs that work while DOS waits), then halt until the next interrupt
// (the timer at the latest, 55 ms; a received serial byte sooner).
#include "idle.h"

#include "dos_core.h"

void IdleWait() {
  DosRegisters r = DosRegistersForUs();
  DosInterrupt(kDosIdleInterrupt, &r);
  asm volatile("sti\n\thlt" ::: "memory");
}
