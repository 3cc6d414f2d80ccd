// The door session record, the kit switches and the hooks. They start
// zeroed; KitModuleDefaults and InitQuendo give them their values.
#include "doorkit/session.h"

DoorSession Session;
KitSwitches Kit;
KitHooks Hooks;
