// Interrupts, probes answered by the BIOS, DOS and multiplex services,
// I/O ports, and staying resident.
#pragma once

#include <stdint.h>

#include "machine.h"

struct CpuRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t si;
  uint16_t di;
  uint16_t es;
  bool carry;
};

// A software interrupt with the registers given. Services that do not
// answer leave the registers unchanged. Used for the probes: video BIOS
// (10h), DESQview pause (15h), DOS version, DESQview and NetWare checks
// (21h), sharing check and time-slice release (2Fh); their function
// numbers are in pc_services.h.
void CallInterrupt(uint8_t vector, CpuRegisters& regs);

uint8_t ReadPort(uint16_t port);

// Waits while a vertical retrace of the local display is in progress, then
// until the next one begins. Ends after about one frame period also on a
// display whose status port does not answer.
void WaitVerticalRetrace();

void DisableInterrupts();
void EnableInterrupts();

FarAddress GetInterruptVector(uint8_t vector);
// Points the timer interrupt at `handler`, which runs to completion once
// per tick (about 18.2 a second) before the next tick.
void HookTimerInterrupt(void (*handler)());
// Calls a previous interrupt handler as the interrupt would: flags pushed,
// far call.
void ChainInterrupt(FarAddress handler);

// The machine's place for a resident program, taken before installing and
// held by the resident part until it ends: false when the resident part of
// an earlier start still holds it.
bool ClaimResidentPlace();
// Whether a resident part holds the machine's place now: what proves that a
// mark a resident program left in the machine still has its program behind
// it. On a PC nothing ends a resident program but the machine's restart,
// which clears its mark too, so there the mark is proof enough.
bool ResidentPartRuns();

// Ends the program with `code` and leaves it resident: what it set up in
// the machine stays in place and its hooked interrupts keep running.
[[noreturn]] void TerminateAndStayResident(uint8_t code);
