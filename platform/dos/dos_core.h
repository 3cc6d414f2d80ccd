// Links inside the DOS platform: the software-interrupt call of start.S,
// the PSP, and the program's memory from the linker script.
#pragma once

#include <stdint.h>

// Registers handed to and returned from a software interrupt. The layout
// is fixed: start.S reads and writes it by offset.
struct DosRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t si;
  uint16_t di;
  uint16_t ds;
  uint16_t es;
  uint16_t flags;
};
static_assert(sizeof(DosRegisters) == 18, "start.S addresses the record by offset");

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

extern "C" void DosInterrupt(uint8_t vector, DosRegisters* regs);

// The program's code segment, which is also its PSP.
uint16_t DosOwnSegment();
// The segment of the program's data and stack (DS = ES = SS).
uint16_t DosDataSegment();
// A record with DS and ES set to the data segment.
DosRegisters DosRegistersForUs();
// Calls int 21h; returns the carry flag (true: failed, AX holds the error).
bool DosCall(DosRegisters& regs);

// Data pointers are offsets in the data segment, function pointers
// offsets in the code segment.
inline uint16_t NearOffset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// From the linker script (an address, not a variable).
extern "C" char __resident_paragraphs[];

// The PSP's fields.
constexpr uint16_t kPspEnvironmentSegment = 0x2C;
constexpr uint16_t kPspCommandTail = 0x80;

// The end of the program, with an exit code, without the exit chain.
[[noreturn]] void DosTerminate(uint8_t code);
