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

// Opens the machine image named by VOK_PC (unset: the user's default image)
// and maps it shared. A missing image is created as a freshly booted PC when
// `create_missing`; a missing one otherwise, or one of the wrong size, owned
// by another user or writable by group or others, ends the program with a
// message on stderr and exit code 1.
void HostOpenImage(bool create_missing = true);
// Absolute path of the image file in use; empty for an anonymous image.
const char* HostImagePath();
// Restarts the machine: ends every resident program of the image (SIGTERM,
// then waits for them to go) and boots the image afresh.
void HostResetMachine();

// Installs the handlers of the termination signals (SIGHUP, SIGTERM,
// SIGINT, SIGQUIT end the program at its next wait, poll or write) and
// ignores SIGPIPE.
void HostInstallSignals();
