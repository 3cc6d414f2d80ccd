// The door session record, the kit switches and the hooks, which start
// zeroed (KitModuleDefaults and InitQuendo give them their values), and the
// idle step that calls the idle hook.
#include "doorkit/session.h"

#include "idle.h"

DoorSession Session;
KitSwitches Kit;
KitHooks Hooks;

void KitIdle() {
  if (Hooks.OnIdle) {
    Hooks.OnIdle();
  } else {
    IdleWait();
  }
}
