// brux: the resident screen keeper. Installs itself once on the timer
// interrupt and stays resident; a second start only clears the screen.
#include "console.h"
#include "interrupts.h"
#include "keeper/brux.h"
#include "keeper/mailbox.h"
#include "runtime.h"
#include "sysop_lines.h"

void ProgramMain() {
  ConsoleStart();
  KeeperClearScreen();
  if (ReadMailbox(kKeeperMarkOffset) == kKeeperResident) {
    ConsoleWriteLine("brux v1.0 already installed");
    SysopLine("brux v1.0 already installed");
    Halt(0);
  }
  if (!KeeperInstall()) {
    // Staying resident without room for the copy would keep nothing.
    ConsoleWriteLine("brux v1.0 not installed: not enough memory");
    SysopLine("brux v1.0 not installed: not enough memory");
    Halt(1);
  }
  // Kept: old spelling ("nu": now), tests/vok/old_spelling_texts_test.cpp.
  ConsoleWriteLine("Brux v1.0 nu resident");
  TerminateAndStayResident(0);
}
