// Links between the pieces of the host platform (image, clock, signals,
// waits, keyboard buffer, live view). Not for the system's sources nor for
// tests: those use host_tools.h and test_support.h.
#pragma once

#include <stdint.h>

#include "host_tools.h"

// Prints the program's help or version when argv[1] asks for it; true
// when it did (the program then ends with 0, having touched nothing).
bool HostAnswerHelpOrVersion(int argc, char** argv);

// The mark of a machine image (in its ROM area): written when an image is
// made or first accepted; an unmarked file is taken only when its BIOS data
// area is one a PC could have.
void HostMarkImage(uint8_t* image);
bool HostImageMarked(const uint8_t* image);
bool HostImageCouldBePc(const uint8_t* image);

// Lines for the sysop on standard error, "<program>: " first: at once, or
// after the live view is taken down while one is shown; never when
// standard error is the caller's line.
void HostReportLine(const char* text);
// Notes what standard error is at the program's start: only that file gets
// the lines (a descriptor 2 that was closed and taken by a file the program
// opened later gets none).
void HostRememberStandardError();
// The program ends by a run-time error: an exit code of that number is a
// DOS error number, whatever the program's own codes mean.
void HostNoteRunError(int code);
// The end of the program: the lines held back, and for a non-zero code a
// line saying what it means. Runs once, after the host clean-ups.
void HostReportEnd(int exit_code);
// Whether fd is the same file as the caller's line FOSSIL names.
bool HostIsCallersLine(int fd);

// True when the machine's image file no longer is the one this program
// opened (removed, replaced or cut to another size). False for an
// anonymous image.
bool HostImageFileGone();
// The mapping of the image, null before one is made; whether it is
// anonymous memory rather than a file.
uint8_t* HostMappedImage();
bool HostImageIsAnonymous();
// Catches the SIGBUS of a cut image file (installed when a file is mapped).
void HostWatchImage();
// True when the image file was cut, replaced or removed: the machine
// restarted under the program. Looks at the file at most four times a
// second.
bool HostMachineRestarted();
// Says so on standard error; afterwards HostMachineRestartSeen is true.
void HostReportMachineRestart();
bool HostMachineRestartSeen();

// The clock. Times are virtual: nanoseconds since the epoch as the
// program's clock shows them (manual, started at VOK_CLOCK_START, or sped
// up by VOK_CLOCK_RATE).
bool HostClockIsManual();
uint32_t HostClockRate();
int64_t HostClockNowNs();
int64_t HostMonotonicNs();
// Real nanoseconds until the clock's second next changes.
int64_t HostRealNsUntilNextSecond();

// Whether fd is one of the self-pipe's ends (made at start, so it may hold
// a number the board left closed).
bool HostIsSignalPipe(int fd);
bool HostTerminationRequested();
// The termination signal that arrived; 0 for none.
int HostTerminationSignal();
// The program has begun to end: termination signals are not acted on any
// more.
void HostNoteHalting();

// Sleeps up to `real_ns` or until one of `fds` (-1 entries skipped) has
// input or a termination signal arrives. Returns the index of the first
// ready descriptor, -1 on timeout or signal.
int HostSleep(int64_t real_ns, const int* fds, int fd_count);
// Sleeps up to `real_ns` on the keyboard-tail futex while the word there
// still holds `seen`. True when woken or the word changed.
bool HostSleepOnKeyboard(uint32_t seen, int64_t real_ns);
// The 32-bit word holding the keyboard tail (the futex word), and its value.
uint32_t* HostKeyboardFutexWord();
uint32_t HostKeyboardFutexValue();
void HostWakeKeyboardWaiters();

// Puts the console's own state (colour, pending scan code) back to the
// start, for a machine booted again.
void HostConsoleReset();
// Whether the probes answer as a monochrome adapter (VOK_PROBE=mono).
bool HostProbeMonochrome();

// Runs the HostAtExit clean-ups, newest first (each once).
void HostRunAtExit();

// A fresh self-pipe for the resident child after fork, and no clean-ups of
// the parent's (they belong to the terminal the parent had).
void HostSignalsAfterFork();

// The keyboard buffer as the BIOS keeps it.
bool HostKeyboardWaiting();
// Takes the word at the head; false when the buffer is empty.
bool HostKeyboardTake(uint16_t* key);

// The idle wait's sleep; the caller's line is watched when `watch_line`.
void HostIdle(bool watch_line);

// Manual clock only: on to the next change of the second.
void HostClockAdvanceToNextSecond();

// One timer interrupt: runs the hooked handler.
void HostRunTimerTick();
bool HostTimerHooked();
// A machine booted afresh: the vectors are the BIOS's again.
void HostInterruptsReset();
// Device and inode of the image file in use (false for an anonymous image).
bool HostImageFileId(uint64_t* dev, uint64_t* ino);

// The idle wait also wakes when this descriptor has input (the caller's
// line); -1 for none.
void HostIdleWatchLine(int fd);
// The caller's line took less than it was given: the idle wait also wakes
// when this descriptor can take bytes again; -1 when the line took all.
void HostIdleWatchOutput(int fd);
// The last look at the line found bytes still queued for the caller, which
// no descriptor event announces: the idle wait then sleeps in short steps.
void HostIdleNoteOutputPending(bool pending);

// The keyboard futex watched for the idle wait's poll: a descriptor that
// becomes readable once the futex word no longer holds `seen` or a writer
// woke it; -1 when no watcher runs (the wait is then bounded by the clock).
int HostKeyWatchArm(uint32_t seen);
// Takes the readiness of that descriptor after a wake; the watcher is armed
// again at the next HostKeyWatchArm.
void HostKeyWatchTake();
// The image is going away: the next arm watches the new one.
void HostKeyWatchForget();

// The sysop's live view of the local screen on the program's terminal.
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

// The image file's descriptor, kept open while the image is mapped (the
// locks below are held through it); -1 for an anonymous image.
int HostImageFd();
// Locks on the image its users agree on (image_locks.cpp): one door runs
// on an image at a time, one program takes its answer at a time, one
// keeper is resident. Each goes with the process that held it.
enum class HostImageLock { kDoor, kAnswer, kResident };
// Takes the lock; false when another program holds it. True at once on an
// anonymous image.
bool HostTryLockImage(HostImageLock which);
// Takes the lock, waiting up to `patience_s` seconds for its holder to
// let go; false when the wait ran out or a termination signal came.
bool HostLockImageWaiting(HostImageLock which, unsigned patience_s);
void HostUnlockImage(HostImageLock which);
// Whether another program holds the lock now (false on an anonymous image).
bool HostImageLockedByAnother(HostImageLock which);
