// Writes "ready" on the local screen, then shows every key it reads from
// the local keyboard as character and scan code in hex, until 'q'. The
// program behind the tests of the programs' own local view.
#include "console.h"
#include "runtime.h"

namespace {

void WriteHex(uint8_t value) {
  const char* digits = "0123456789ABCDEF";
  ConsoleWriteChar(digits[value >> 4]);
  ConsoleWriteChar(digits[value & 0x0F]);
}

}  // namespace

void ProgramMain() {
  ConsoleStart();
  ConsoleSetForeground(14);
  ConsoleSetBackground(1);
  ConsoleWriteText("ready");
  ConsoleSetAttribute(0x07);
  ConsoleGotoXY(1, 3);
  for (;;) {
    uint8_t character = ConsoleReadKey();
    if (character == 'q') Halt(0);
    uint8_t scan = character == 0 ? ConsoleReadKey() : 0;
    WriteHex(character);
    ConsoleWriteChar('/');
    WriteHex(scan);
    ConsoleWriteChar(' ');
  }
}
