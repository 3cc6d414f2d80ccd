// Test program: installs an exit procedure that writes the exit code into
// the file named by MARKER, says "ready" on stdout, then waits the way
// WAIT says ("idle", "delay", "key") until something ends it. WAIT=pipe
// writes on after its reader has gone and ends normally.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "console.h"
#include "idle.h"
#include "runtime.h"

namespace {

ExitProcedure g_previous = nullptr;

void WriteMarker() {
  ExitProc = g_previous;
  const char* marker = getenv("MARKER");
  if (!marker) return;
  int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  String text = "exit code " + DecimalText(ExitCode);
  ssize_t ignored = write(fd, text.CStr(), text.Length());
  (void)ignored;
  close(fd);
}

}  // namespace

void ProgramMain() {
  g_previous = ExitProc;
  ExitProc = WriteMarker;
  const char* wait = getenv("WAIT");
  if (!wait) wait = "idle";
  printf("ready\n");
  fflush(stdout);
  if (strcmp(wait, "pipe") == 0) {
    ConsoleDelay(100);
    for (int i = 0; i < 1000; ++i) {
      if (write(1, "more\n", 5) < 0) break;
    }
    return;
  }
  for (;;) {
    if (strcmp(wait, "delay") == 0) {
      ConsoleDelay(60000);
    } else if (strcmp(wait, "key") == 0) {
      Halt(ConsoleReadKey());
    } else {
      IdleWait();
    }
  }
}
