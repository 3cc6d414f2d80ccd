// ALIGN N: returns right after the BIOS timer count (0040:006C) has changed
// N times (default 1), so that the program a batch starts next begins just
// after a timer tick, at the start of a keeper's tick period.
#include "dos_process.h"
#include "machine.h"
#include "runtime.h"
#include "tool_io.h"

void ProgramMain() {
  int32_t changes = 1;
  if (ParamCount() >= 1) {
    String p = ParamStr(1);
    NumberResult n = ParseNumber(p.chars, p.Length());
    if (n.code != 0 || n.value < 1 || n.value > 1000) {
      WriteOut("ALIGN: bad tick count\r\n");
      Halt(2);
    }
    changes = n.value;
  }
  uint16_t last = PeekWord(kBiosDataSegment, kBiosTimerTicks);
  while (changes > 0) {
    uint16_t now = PeekWord(kBiosDataSegment, kBiosTimerTicks);
    if (now != last) {
      last = now;
      --changes;
    }
  }
}
