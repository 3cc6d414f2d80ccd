// The FOSSIL driver through interrupt 14h. Without a driver the BIOS
// serial services answer, never with the signature 1954h.
#include "fossil.h"

#include "dos_core.h"
#include "machine.h"

uint16_t FossilCall(const FossilRegisters& regs) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(regs.ah << 8 | regs.al);
  r.bx = regs.bx;
  r.cx = regs.cx;
  r.dx = regs.dx;
  r.di = NearOffset(regs.block);
  DosInterrupt(kFossilInterrupt, &r);
  return r.ax;
}
