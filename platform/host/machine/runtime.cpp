// Run-time support: program end through the exit chain, run-time errors.
#include "runtime.h"

#include <stdio.h>
#include <unistd.h>

#include "console.h"
#include "machine/host_signals.h"
#include "machine/host_stderr_lines.h"
#include "test_controls.h"

ExitProcedure ExitProc = nullptr;
uint8_t ExitCode = 0;

namespace {
void (*g_halt_hook)(uint8_t code) = nullptr;
}  // namespace

void HostSetHaltHook(void (*hook)(uint8_t code)) {
  g_halt_hook = hook;
}

// An exit procedure that calls Halt lands here again: the remaining chain
// runs from this inner call and the outer frames never resume.
void Halt(uint8_t code) {
  HostNoteHalting();
  ExitCode = code;
  while (ExitProc) {
    ExitProcedure next = ExitProc;
    ExitProc = nullptr;
    next();
  }
  HostRunAtExit();
  if (g_halt_hook) g_halt_hook(ExitCode);  // does not return
  HostReportEnd(ExitCode);                 // the live view is down now
  fflush(nullptr);
  _exit(ExitCode);
}

void RunError(uint16_t code) {
  String report = "Runtime error " + DecimalText(code);
  ConsoleWriteLine(report.CStr());
  HostReportLine(report.CStr());
  HostNoteRunError(code);
  Halt(static_cast<uint8_t>(code));
}
