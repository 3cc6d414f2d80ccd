// Key input from caller and local keyboard, with the sysop's keys.
#pragma once

#include <stdint.h>

namespace doorkit {

// The next key: the local keyboard's first, else the caller's byte. Waits
// watching the call (WatchCall), so it can end the program with
// kExitCarrierLost, kExitTimeUsedUp or kExitInactive. The sysop's F1-F9
// choose a status page, F10 switches it off, Alt-D the local echo.
uint8_t GetKey();

}  // namespace doorkit
