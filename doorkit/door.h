// The door kit: the one header a door includes. Everything is in namespace
// doorkit.
//
// The life of a door:
//   KitOpen(options)            start-up: console, switches, probes, session
//   GetDorinfo(directory)       the drop file fills Session (DORINFO1.DEF);
//                               ReadDorinfo, ReadDoor32, ReadDoorSys read
//                               any board's drop file from its bytes
//   OpenCallerLine()            the FOSSIL driver for the drop file's port
//   ConvertExitInfo(directory)  (a door that reads EXITINFO.BBS) the board's
//                               record in the 2.00 layout; RestoreExitInfo()
//                               puts it back, from the door's OnKitExit
//   ... Write / WriteLine / WriteFormat / ShowAnsiFile / GetKey /
//       SetStatusPage ...
//   KitClose(code)              the end: exit procedures, then the exit code
//
// How a door ends. Only these calls end the program, each with its code:
//   every write, GetKey, WatchCall  kExitCarrierLost (1) when the carrier is
//                                   gone, kExitTimeUsedUp (2) when the
//                                   caller's time is used up, kExitInactive
//                                   (3) after the caller's minutes without a
//                                   key (counted only while GetKey waits)
//   every write, SendChar           kExitDriverGaveUp (7) when the driver
//                                   takes no byte for a minute
//   GetDorinfo                      kExitDropFileMissing (4), and
//                                   kExitDirectoryMissing (6)
//   ConvertExitInfo, RestoreExitInfo  kExitExitInfoFailed (5)
//   KitOpen, CheckDirectory         kExitDirectoryMissing (6)
//   a file step nothing checks      the DOS error as a run-time error
//   KitClose(code)                  that code
// However it ends, the kit's exit procedure runs once and calls the door's
// OnKitExit hook, so a door puts the board's files back there.
#pragma once

#include "doorkit/ansi_file.h"
#include "doorkit/call_watch.h"
#include "doorkit/caller_line.h"
#include "doorkit/caller_output.h"
#include "doorkit/debug_log.h"
#include "doorkit/drop_file.h"
#include "doorkit/drop_files.h"
#include "doorkit/exit_codes.h"
#include "doorkit/key_input.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/status_line.h"
#include "doorkit/text_utils.h"
#include "exitinfo/convert.h"

static_assert(doorkit::kExitExitInfoFailed == kConversionFailedExit,
              "the kit's exit code 5 is the converter's");
