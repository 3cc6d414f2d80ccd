// The sysop's live view of the local screen on the program's terminal.
#pragma once

// Started by ConsoleStart when standard input and output are a terminal
// that is not the caller's line and VOK_LOCAL is not "off".
void HostLocalViewStart();
// Redraws changed cells and moves typed keys into the keyboard buffer;
// called by the idle wait, delays and key polls.
void HostLocalViewPump();
// Whether the live view is on the terminal now.
bool HostLocalViewShown();
// Descriptor the idle wait watches for keys typed in the view; -1 if none.
int HostLocalViewInputFd();
