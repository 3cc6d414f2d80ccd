// What the host's own tools (vokpc, test programs) and tests may call of
// the virtual PC beyond the platform headers: the machine image, its
// keyboard and command line, the termination signals and host clean-ups.
#pragma once

#include <stdint.h>

// The machine image: the PC's first megabyte, byte k at physical address k.
constexpr uint32_t kImageBytes = 1u << 20;

// Physical address of segment:offset, wrapping at 1 MiB.
inline uint32_t PhysicalAddress(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (kImageBytes - 1);
}

// The machine's first megabyte: byte k is physical address k. An anonymous
// freshly booted PC when no image was opened.
uint8_t* HostImage();

// Puts a key word (low byte character, high byte scan code) at the tail of
// the BIOS keyboard buffer as the keyboard interrupt does. False when full.
bool HostTypeKey(uint8_t character, uint8_t scan_code);

// The arguments and program path that ParamCount / ParamStr / ProgramPath
// report (argv[0] is the program).
void HostSetCommandLine(int argc, const char* const* argv);

// Exit code of every program whose machine image is refused.
constexpr int kExitImageRefused = 9;
// Exit code of a door whose machine image another door runs on.
constexpr int kExitImageHeld = 11;

// Opens the machine image named by VOK_PC (unset: the user's default image)
// and maps it shared. A missing image is created as a freshly booted PC when
// `create_missing`; a missing one otherwise ends the program with a message
// on stderr and exit code 1. A file of the wrong size, owned by another user,
// writable by group or others, or not a machine image is refused, unchanged,
// with a message on stderr and kExitImageRefused.
void HostOpenImage(bool create_missing = true);
// Holds the image as a door does for its run, until the program ends;
// false when a door runs on it (nothing of it is then the program's).
bool HostHoldImageAsDoor();
// Taking the answer (reading the keyboard buffer, handing the keys on,
// emptying it) is one program's step at a time on an image: waits up to
// `patience_s` seconds until no other program is taking it, and holds the
// step until the program ends. False when the wait ran out or a
// termination signal came.
bool HostHoldAnswerStep(unsigned patience_s);
// Absolute path of the image file in use; empty for an anonymous image.
const char* HostImagePath();
// Restarts the machine: ends every resident program of the image (SIGTERM,
// then waits for them to go) and boots the image afresh.
void HostResetMachine();

// Fills an image with a freshly booted PC: colour (mode 3 at B800) or, with
// VOK_PROBE=mono, monochrome (mode 7 at B000).
void HostBootImage(uint8_t* image);

// Installs the handlers of the termination signals (SIGHUP, SIGTERM,
// SIGINT, SIGQUIT end the program at its next wait, poll or write) and
// ignores SIGPIPE.
void HostInstallSignals();

// Ends the program through its exit chain with exit code 1 when SIGHUP,
// SIGTERM, SIGINT or SIGQUIT has arrived, or when the machine image file
// was cut, replaced or removed (the machine's restart, with a line on
// standard error). Called wherever a program waits,
// polls or writes: the idle wait, delays, console writes and key polls,
// every FOSSIL call.
void HostCheckTermination();

// Readable when a termination signal has arrived; -1 once the program is
// already ending (so waits in exit procedures do not spin).
int HostSignalWakeFd();

// Host clean-ups (terminal modes) that run after the exit chain, newest
// first, also when the program ends by a signal.
void HostAtExit(void (*cleanup)());
