// SCREEN FILE: writes the 4000 bytes of text memory (B000:0000 in the
// monochrome mode, else B800:0000; cells of character and attribute) to FILE. "SCREEN FILE /K" writes the snapshot
// the key injector took instead (its address is in vector 60h).
#include "dos_files.h"
#include "dos_process.h"
#include "interrupts.h"
#include "machine.h"
#include "runtime.h"
#include "tool_io.h"

namespace {
constexpr uint8_t kSnapshotVector = 0x60;
uint8_t g_cells[kScreenBytes];
}  // namespace

void ProgramMain() {
  String name = ParamStr(1);
  if (name.Empty()) {
    WriteOut("usage: SCREEN FILE [/K]\r\n");
    Halt(2);
  }
  FarAddress from{DisplayTextSegment(), 0};
  String option = ParamStr(2);
  if (option == "/K" || option == "/k") {
    from = GetInterruptVector(kSnapshotVector);
    if (from.segment == 0) {
      WriteOut("no snapshot\r\n");
      Halt(3);
    }
  }
  CopyFromMachine(g_cells, from.segment, from.offset, kScreenBytes);
  FileHandle file;
  uint16_t done = 0;
  if (DosCreate(name.CStr(), 0, &file) != kDosOk) Halt(1);
  DosWrite(file, g_cells, kScreenBytes, &done);
  DosClose(file);
  Halt(done == kScreenBytes ? 0 : 1);
}
