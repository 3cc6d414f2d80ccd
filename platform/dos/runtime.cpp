// Run-time support of a DOS program: program end through the exit chain,
// run-time errors, and the start of the program from start.S.
#include "runtime.h"

#include "console.h"
#include "dos_core.h"

ExitProcedure ExitProc = nullptr;
uint8_t ExitCode = 0;

void DosTerminate(uint8_t code) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(kDosTerminate | code);
  DosCall(r);
  for (;;) {
  }
}

// An exit procedure that calls Halt lands here again: the remaining chain
// runs from this inner call and the outer frames never resume.
void Halt(uint8_t code) {
  ExitCode = code;
  while (ExitProc) {
    ExitProcedure next = ExitProc;
    ExitProc = nullptr;
    next();
  }
  DosTerminate(ExitCode);
}

// As a DOS Pascal program reports it: the number and the address of the
// call, its segment counted from the program's start (it has one segment).
void RunError(uint16_t code) {
  uint16_t at = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  String report = "Runtime error " + DecimalText(code) + " at 0000:";
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) report.Append(kHex[(at >> shift) & 0xF]);
  report.Append('.');
  ConsoleWriteLine(report.CStr());
  Halt(static_cast<uint8_t>(code));
}

extern "C" [[noreturn]] void DosProgramStart() {
  ProgramMain();
  Halt(0);
}
