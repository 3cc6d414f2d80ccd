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

// DOS functions this backend calls (interrupt 21h), as the AX they are
// called with; the AL of the open, seek and attribute functions is given
// at the call.
constexpr uint16_t kDosSelectDrive = 0x0E00;
constexpr uint16_t kDosGetDrive = 0x1900;
constexpr uint16_t kDosSetTransferArea = 0x1A00;
constexpr uint16_t kDosChangeDir = 0x3B00;
constexpr uint16_t kDosCreate = 0x3C00;
constexpr uint16_t kDosOpen = 0x3D00;  // AL the access and sharing mode
constexpr uint16_t kDosClose = 0x3E00;
constexpr uint16_t kDosRead = 0x3F00;
constexpr uint16_t kDosWrite = 0x4000;
constexpr uint16_t kDosDelete = 0x4100;
constexpr uint16_t kDosSeek = 0x4200;  // AL the origin
constexpr uint16_t kDosGetAttributes = 0x4300;
constexpr uint16_t kDosSetAttributes = 0x4301;
constexpr uint16_t kDosDuplicateHandle = 0x4500;
constexpr uint16_t kDosGetCurrentDir = 0x4700;
constexpr uint16_t kDosExec = 0x4B00;
constexpr uint16_t kDosTerminate = 0x4C00;  // AL the exit code
constexpr uint16_t kDosChildExitCode = 0x4D00;
constexpr uint16_t kDosFindFirst = 0x4E00;
constexpr uint16_t kDosFindNext = 0x4F00;
constexpr uint16_t kDosCreateNew = 0x5B00;  // fails when the name is taken
constexpr uint16_t kDosRename = 0x5600;     // DS:DX old name, ES:DI new name
constexpr uint16_t kDosCommitFile = 0x6800;

// DOS's idle interrupt: resident programs may work while DOS waits.
constexpr uint8_t kDosIdleInterrupt = 0x28;

// The PSP's fields.
constexpr uint16_t kPspEnvironmentSegment = 0x2C;
constexpr uint16_t kPspCommandTail = 0x80;

// The end of the program, with an exit code, without the exit chain.
[[noreturn]] void DosTerminate(uint8_t code);
