// vok: the prompt door. The kit starts in its fixed order before the
// driver runs.
#include "doorkit/door.h"
#include "keeper/door_link.h"
#include "player/driver.h"

void ProgramMain() {
  KeeperPostDoorRunning();  // the keeper puts its copy back at once
  doorkit::KitOpen(doorkit::KitOptions{});
  RunDoor();
}
