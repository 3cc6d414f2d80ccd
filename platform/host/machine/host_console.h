// The console's own state, for a machine booted again.
#pragma once

// Puts the console's own state (colour, pending scan code) back to the
// start, for a machine booted again.
void HostConsoleReset();
