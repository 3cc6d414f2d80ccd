// The program's segments and int 21h with the carry flag as the result.
#include "dos_core.h"

#include "machine.h"

uint16_t DosOwnSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t DosDataSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

DosRegisters DosRegistersForUs() {
  DosRegisters r = {};
  r.ds = r.es = DosDataSegment();
  return r;
}

bool DosCall(DosRegisters& regs) {
  DosInterrupt(kDosInterrupt, &regs);
  return (regs.flags & kCarryFlag) != 0;
}
