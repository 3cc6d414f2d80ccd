// The caller's line as plain descriptors: "stdio" (standard input and
// output) and "fd:N" (one inherited, connected descriptor). Bytes pass
// unchanged both ways.
#include <termios.h>
#include <unistd.h>

#include "fossil/fossil_driver.h"
#include "fossil/line_io.h"
#include "host_tools.h"
#include "machine/host_idle.h"

namespace {

LineEnd in;
LineEnd out;
bool lost = false;  // a read or write failed: the caller is gone

bool saved_terminal = false;
termios terminal_before;

void RestoreTerminal() {
  if (saved_terminal) tcsetattr(in.fd, TCSANOW, &terminal_before);
  saved_terminal = false;
}

// A terminal on standard input gives every key at once and unchanged for
// the run, and gets its modes back at exit.
void MakeTerminalRaw() {
  if (in.kind != LineKind::kTerminal || tcgetattr(in.fd, &terminal_before) != 0) return;
  termios raw = terminal_before;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in.fd, TCSANOW, &raw) != 0) return;
  saved_terminal = true;
  HostAtExit(RestoreTerminal);
}

void OpenFd() {
  LinePrepare(&in, LineUse::kBoth);
  out = in;
  HostIdleWatchLine(in.kind == LineKind::kOther ? -1 : in.fd);
}

void OpenStdio() {
  LinePrepare(&in, LineUse::kInput);
  LinePrepare(&out, LineUse::kOutput);
  MakeTerminalRaw();
  HostIdleWatchLine(in.kind == LineKind::kOther ? -1 : in.fd);
}

// One look at both ends answers the whole status (the player asks after
// every character). Carrier follows the input side; output that has a far
// end (a pipe, a socket, a terminal) also reports the caller leaving, a
// file or /dev/null that the board sends the output to never does.
uint16_t Status() {
  uint16_t ax = kFossilStatusAlwaysOn;
  LineState state = LineLook(in, out);
  if (state.input) ax |= kFossilStatusReceiveReady;
  if (!lost && !state.hung_up) ax |= kFossilStatusCarrier;
  if (!lost && state.room) ax |= kFossilStatusOutputRoom;
  if (lost || LineOutputDrained(out, state.room)) ax |= kFossilStatusOutputEmpty;
  return ax;
}

uint16_t Receive() {
  for (;;) {
    uint8_t byte;
    // A device that cannot count what waits is read once poll says so.
    bool try_read = in.kind == LineKind::kOther || LineBytesWaiting(in) > 0;
    long n = try_read ? LineReadWaiting(in, &byte, 1) : 0;
    if (n == 1) return byte;
    if (n < 0) lost = true;
    if (lost || LineHungUp(in)) return kFossilReceiveTimeout;
    LineAwaitInput(in);
  }
}

uint16_t WriteBlock(const uint8_t* bytes, uint16_t count) {
  return LineWriteBlock(out, bytes, count, &lost);
}

bool Transmit(uint8_t byte) {
  return WriteBlock(&byte, 1) == 1;
}

void FlowControl(uint8_t) {}  // nothing to switch on a descriptor

// Only a socket shows what waits without giving it up.
long Peek(uint8_t* bytes, size_t count) {
  if (in.kind != LineKind::kSocket) return -1;
  long n = LinePeek(in, bytes, count);
  return n < 0 ? 0 : n;
}

void Fill(FossilLine* line, void (*open)()) {
  lost = false;
  *line = FossilLine{open, Status, Receive, Transmit, WriteBlock, FlowControl, Peek};
}

}  // namespace

bool FossilStdioLine(FossilLine* line) {
  if (!LineDescribe(STDIN_FILENO, &in) || !LineDescribe(STDOUT_FILENO, &out)) return false;
  Fill(line, OpenStdio);
  return true;
}

bool FossilFdLine(int fd, FossilLine* line) {
  if (!LineDescribe(fd, &in)) return false;
  out = in;
  Fill(line, OpenFd);
  return true;
}
