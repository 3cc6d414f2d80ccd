// The machine's screen shown live on a terminal, and the terminal's keys
// typed into the machine's keyboard buffer. Shared by `vokpc view` and the
// programs' own local view. One view per process, and only in the process
// that opened it (not in a child forked from it).
#pragma once

#include <stdint.h>

#include "view/terminal_keys.h"

// Puts the terminal (input and output descriptors) in raw mode on the
// alternate screen and draws the whole screen. False, with the terminal
// untouched, when they are not a terminal or the process runs in the
// background. The terminal is put back on fatal signals too.
bool TerminalViewOpen(int in_fd, int out_fd);
// Puts the terminal back as it was. Safe to call more than once.
void TerminalViewClose();
bool TerminalViewActive();
int TerminalViewInputFd();

// Sends the cells that changed since the last draw (everything after a
// resize or after the process was continued) and places the cursor. True
// when anything was sent.
bool TerminalViewDraw();

// What reading the terminal gave.
struct ViewInput {
  int keys = 0;         // keys typed into the buffer (or dropped: buffer full)
  bool quit = false;    // the quit key was typed (only when one is given)
  bool closed = false;  // end of input: the terminal is gone
};

// Reads what the terminal has ready, without waiting, except for a short
// pause after a lone ESC to tell the Esc key from a key's sequence. Keys go
// into the keyboard buffer; the quit key (`quit_key`, if given) does not.
ViewInput TerminalViewReadKeys(const PcKey* quit_key);
