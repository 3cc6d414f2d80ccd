// The kit's start-up alone, as vok runs it first: used to see where a real
// process puts its debug log.
#include "console.h"
#include "doorkit/door.h"
#include "doorkit/startup.h"

using namespace doorkit;

void ProgramMain() {
  ConsoleStart();
  KitModuleDefaults();
  KitStartup();
}
