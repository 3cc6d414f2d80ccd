// Software interrupts, ports, interrupt vectors, the timer hook behind the
// wrapper of start.S, and staying resident.
#include "interrupts.h"

#include "dos_core.h"

extern "C" {
// start.S's timer wrapper and the setting of its handler and old vector.
void TimerEntry();
void TimerInstall(void (*handler)(), uint16_t old_offset, uint16_t old_segment);
}

namespace {

constexpr uint16_t kSetVector = 0x2500;    // AL vector, DS:DX handler
constexpr uint16_t kGetVector = 0x3500;    // AL vector -> ES:BX
constexpr uint16_t kFreeMemory = 0x4900;   // ES block
constexpr uint16_t kKeepProcess = 0x3100;  // AL code, DX paragraphs
// About one frame of a 60-70 Hz display in polls of the status port; a
// port that never shows a retrace ends the wait there.
constexpr uint32_t kRetracePollLimit = 40000;

}  // namespace

void CallInterrupt(uint8_t vector, CpuRegisters& regs) {
  DosRegisters r = DosRegistersForUs();
  r.ax = regs.ax;
  r.bx = regs.bx;
  r.cx = regs.cx;
  r.dx = regs.dx;
  r.si = regs.si;
  r.di = regs.di;
  r.es = regs.es;
  r.flags = regs.carry ? kCarryFlag : 0;
  DosInterrupt(vector, &r);
  regs.ax = r.ax;
  regs.bx = r.bx;
  regs.cx = r.cx;
  regs.dx = r.dx;
  regs.si = r.si;
  regs.di = r.di;
  regs.es = r.es;
  regs.carry = (r.flags & kCarryFlag) != 0;
}

uint8_t ReadPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void WaitVerticalRetrace() {
  uint32_t polls = 0;
  while ((ReadPort(kCrtStatusPort) & kCrtVerticalRetrace) && ++polls < kRetracePollLimit) {
  }
  while (!(ReadPort(kCrtStatusPort) & kCrtVerticalRetrace) && ++polls < kRetracePollLimit) {
  }
}

void DisableInterrupts() {
  asm volatile("cli" ::: "memory");
}
void EnableInterrupts() {
  asm volatile("sti" ::: "memory");
}

FarAddress GetInterruptVector(uint8_t vector) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(kGetVector | vector);
  DosCall(r);
  return FarAddress{r.es, r.bx};
}

void HookTimerInterrupt(void (*handler)()) {
  FarAddress old = GetInterruptVector(kTimerInterrupt);
  TimerInstall(handler, old.offset, old.segment);
  DosRegisters r = DosRegistersForUs();
  r.ax = kSetVector | kTimerInterrupt;
  r.ds = DosOwnSegment();
  r.dx = NearOffset(reinterpret_cast<const void*>(&TimerEntry));
  DosCall(r);
}

void ChainInterrupt(FarAddress handler) {
  uint16_t target[2] = {handler.offset, handler.segment};
  asm volatile("pushal\n\tpushfw\n\tlcallw *(%%ebx)\n\tpopal" : : "b"(target) : "memory", "cc");
}

// A resident program lives until the machine restarts: its mark is its
// place, and nothing else can hold it.
bool ClaimResidentPlace() {
  return true;
}

bool ResidentPartRuns() {
  return true;
}

// Keeps the PSP, code, data and bss (the heap and the interrupt stack are
// in bss); the stack of the start above them is given back.
void TerminateAndStayResident(uint8_t code) {
  DosRegisters r = DosRegistersForUs();
  r.es = PeekWord(DosOwnSegment(), kPspEnvironmentSegment);
  r.ax = kFreeMemory;
  if (r.es != 0) DosCall(r);
  PokeWord(DosOwnSegment(), kPspEnvironmentSegment, 0);
  r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(kKeepProcess | code);
  r.dx = NearOffset(__resident_paragraphs);
  DosCall(r);
  for (;;) {
  }
}
