// The kit's start-up and its end: module defaults, switches, environment,
// probes and the session's start values; the exit procedure.
#pragma once

#include <stdint.h>

#include "doorkit/session.h"
#include "runtime.h"

namespace doorkit {

struct KitOptions {
  // Called once as the program ends, whichever way it ends (null: none).
  Hook OnKitExit;
};

// The start-up, in this order: the console, the module defaults (program
// directory, node 001), the local ANSI state, the kit's switches ("/N<node>",
// "/debug", QN_DEBUG, OUTBUFF, RASEM), the video and environment probes,
// and the session's start values (StartSession). Ends the program with
// kExitDirectoryMissing when RASEM names a directory that does not exist.
void KitOpen(const KitOptions& options);
// Ends the program with `exit_code`: the exit procedures run (the kit's
// own, then OnKitExit) and the program stops. Never returns.
[[noreturn]] void KitClose(uint8_t exit_code);

// The parts of KitOpen.
void KitModuleDefaults();
void KitStartup();
void GetThisNode(uint16_t argument_index);
void GetEnvironment();
// The session's start values, the hooks' defaults, the exit procedure
// registered; the debug-log notice on the local screen.
void StartSession();
// The kit's exit procedure: the console's colours back, then OnKitExit.
void DoorExit();

// The hooks' defaults: nothing, and ReleaseTimeSlice for the idle hook.
void DoNothing();
void ResetHooks();
// Every record of the kit as at the program's start.
void ResetKitRecords();

}  // namespace doorkit
