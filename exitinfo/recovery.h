// Putting right what a run that died left in a board directory: the
// board's record back in its own layout from the backup the conversion
// made, the backup and any temporary file removed.
#pragma once

#include <stdint.h>

#include "runtime.h"

enum RecoveryMode : uint8_t {
  // A door starting: only where EXITINFO.BBS is missing (or empty) or is, byte for
  // byte, the conversion of the backup, so that a 2.00 record the board
  // wrote itself is never overwritten.
  kRecoverAtDoorStart,
  // The sysop's command after a door that did not end normally: also a
  // 2.00 record the run changed, its fields carried back as a restore
  // does; and a backup that EXITINFO.BBS already holds is removed.
  kRecoverByCommand,
};

enum RecoveryOutcome : uint8_t {
  kNothingLeft,     // no backup nor temporary file was there
  kRecordBack,      // the board's record is in its own layout, leftovers gone
  kLeftAsFound,     // backups whose record EXITINFO.BBS may not be: untouched
  kRecoveryFailed,  // a file step failed: the files are as they were
};

struct RecoveryReport {
  RecoveryOutcome outcome;
  String detail;  // what was done or found, for the sysop
};

// `dir` is the board directory as the converter writes it: empty or with
// its "\" behind. The caller holds the directory (TakeDirectoryLock).
// Every step goes to the debug log with the converter's marker.
RecoveryReport RecoverExitInfo(const String& dir, RecoveryMode mode);
