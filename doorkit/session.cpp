// The door session record, the kit switches and the hooks, which start
// zeroed (the kit's start-up gives them their values), and the idle step
// that calls the idle hook.
#include "doorkit/session.h"

#include "idle.h"

namespace doorkit {

SessionRecord Session;
SwitchRecord Kit;
HookRecord Hooks;

void ResetSessionRecords() {
  Session = SessionRecord{};
  Kit = SwitchRecord{};
  Hooks = HookRecord{};
}

void KitIdle() {
  if (Hooks.OnIdle) {
    Hooks.OnIdle();
  } else {
    IdleWait();
  }
}

}  // namespace doorkit
