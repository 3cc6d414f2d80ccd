// The door's exit codes: the board's batch file tests them after the run.
// Every program built on the kit (the door, the record converter) ends
// with these.
#pragma once

#include <stdint.h>

namespace doorkit {

constexpr uint8_t kExitNormal = 0;  // also the help screen and every end of the driver
constexpr uint8_t kExitCarrierLost = 1;
constexpr uint8_t kExitTimeUsedUp = 2;
constexpr uint8_t kExitInactive = 3;
constexpr uint8_t kExitDropFileMissing = 4;
constexpr uint8_t kExitExitInfoFailed = 5;    // EXITINFO.BBS missing, or a conversion step failed
constexpr uint8_t kExitDirectoryMissing = 6;  // a configured directory does not exist
constexpr uint8_t kExitDriverGaveUp = 7;      // the FOSSIL driver refused a byte for a minute

}  // namespace doorkit
