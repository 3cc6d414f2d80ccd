// A door of the kit that waits in GetKey for a remote caller and ends with
// the key it got as exit code: the program behind bench/keywait.sh.
#include "console.h"
#include "doorkit/caller_line.h"
#include "doorkit/door.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "runtime.h"

using namespace doorkit;

void ProgramMain() {
  ConsoleStart();
  KitModuleDefaults();
  ResetLocalAnsi();
  KitStartup();
  Session.LocalMode = false;
  Session.CommPort = 0;
  Session.TimeLeft = 60;
  if (!OpenCallerLine()) Halt(255);
  Halt(GetKey());
}
