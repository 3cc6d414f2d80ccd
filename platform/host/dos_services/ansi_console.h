// The host's ANSI driver: a byte stream written to the console the way DOS
// output reaches a screen with ANSI.SYS loaded. Escape sequences (colours,
// cursor moves, clearing, save and restore) act on the console; every other
// byte is written through it. A sequence may be split across calls.
#pragma once

#include <stddef.h>

// Forgets a sequence left open and takes the colours from the console's
// current attribute; the saved cursor goes back to home.
void AnsiConsoleReset();
void AnsiConsoleFeed(const char* bytes, size_t count);
