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
  bool marked = ReadMailbox(kKeeperMarkOffset) == kKeeperResident;
  if (marked && !ResidentPartRuns()) {
    // A keeper that was killed could not clear its mark: no keeper runs.
    SysopLine("the keeper's mark was left by a keeper that no longer runs: cleared");
    WriteMailbox(kKeeperMarkOffset, 0);
    marked = false;
  }
  // Another start may be installing right now: the place decides.
  if (marked || !ClaimResidentPlace()) {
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
