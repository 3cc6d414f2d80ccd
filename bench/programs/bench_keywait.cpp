// A door of the kit that waits in GetKey for a remote caller and ends with
// the key it got as exit code: the program behind bench/keywait.sh.
#include "console.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "player/fossil_open.h"
#include "runtime.h"

void ProgramMain() {
  ConsoleStart();
  KitModuleDefaults();
  AnsiReset();
  KitStartup();
  Session.LocalMode = false;
  Session.CommPort = 0;
  Session.TimeLeft = 60;
  if (!FossilOpen()) Halt(255);
  Halt(GetKey());
}
