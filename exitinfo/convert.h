// Conversion of the board's EXITINFO.BBS into the RemoteAccess 2.00 layout
// for the run, and back at its end.
#pragma once

#include "runtime.h"

extern bool ExitInfoConverted;

// First call converts, the call after a conversion restores.
void ConvertExitInfo();
void ConvertExitInfoFile(const String& name);
// The call at the program's end: restores what this run converted. A run
// that converted nothing (another door held the directory, a record that
// needs no change, a conversion that stopped) writes the lines of a second
// look at EXITINFO.BBS ("Converting : ", "No Change Required" ...) and
// touches no file, so it never stops the program.
void ConvertExitInfoAtExit();

// One layout each, in DropFileDir. They stop the program on any failure,
// so a return means success.
void ConvertFromRa110();
void ConvertFromQbbs275();
void ConvertFromQbbs276();
void ConvertFromQbbs280();
void ConvertFromSbbs117();
void RestoreToRa110();
void RestoreToQbbs275();
void RestoreToQbbs276();
void RestoreToQbbs280();
void RestoreToSbbs117();
