// Conversion of the board's EXITINFO.BBS into the RemoteAccess 2.00 layout
// for the run, and back at its end.
#pragma once

#include "runtime.h"

extern bool ExitInfoConverted;

// First call converts, the call after a conversion restores.
void ConvertExitInfo();
void ConvertExitInfoFile(const String& name);
