// Links between the pieces of the host platform. Not for the system's
// sources nor for tests.
#pragma once

// Ends the program through its exit chain with exit code 1 when SIGHUP,
// SIGTERM, SIGINT or SIGQUIT has arrived. Called wherever a program waits,
// polls or writes: the idle wait, delays, console writes and key polls,
// every FOSSIL call.
void HostCheckTermination();

// The idle wait also wakes when this descriptor has input (the caller's
// line); -1 for none.
void HostIdleWatchLine(int fd);

// Host clean-ups (terminal modes) that run after the exit chain, newest
// first, also when the program ends by a signal.
void HostAtExit(void (*cleanup)());

// The sysop's live view of the local screen on the program's terminal.
// Started by ConsoleStart when standard input and output are a terminal
// that is not the caller's line and VOK_LOCAL is not "off".
void HostLocalViewStart();
// Redraws changed cells and moves typed keys into the keyboard buffer;
// called by the idle wait, delays and key polls.
void HostLocalViewPump();
// Descriptor the idle wait watches for keys typed in the view; -1 if none.
int HostLocalViewInputFd();
