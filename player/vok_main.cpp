// vok: the prompt door. Its modules start in a fixed order before the
// driver runs.
#include "console.h"
#include "doorkit/local_ansi.h"
#include "doorkit/startup.h"
#include "keeper/door_link.h"
#include "player/driver.h"
#include "runtime.h"

void ProgramMain() {
  KeeperPostDoorRunning();  // the keeper puts its copy back at once
  ConsoleStart();
  KitModuleDefaults();
  AnsiReset();
  KitStartup();
  RunDoor();
}
