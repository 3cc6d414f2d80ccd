// The termination signals, their self-pipe and the host clean-ups, for the
// backend's other pieces.
#pragma once

// Whether fd is one of the self-pipe's ends (made at start, so it may hold
// a number the board left closed).
bool HostIsSignalPipe(int fd);
bool HostTerminationRequested();
// The termination signal that arrived; 0 for none.
int HostTerminationSignal();
// The program has begun to end: termination signals are not acted on any
// more.
void HostNoteHalting();

// Runs the HostAtExit clean-ups, newest first (each once).
void HostRunAtExit();

// A fresh self-pipe for the resident child after fork, and no clean-ups of
// the parent's (they belong to the terminal the parent had).
void HostSignalsAfterFork();
