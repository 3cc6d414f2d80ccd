// The caller's line as plain descriptors, bytes unchanged both ways:
// "stdio" (standard input and output), "fd:N" (one inherited, connected
// descriptor) and "serial:PATH" (a serial device: raw 8N1 through termios,
// carrier from the modem's DCD line, hardware flow control on request; the
// port stays open and set up when the program ends).
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "fossil/fossil_driver.h"
#include "fossil/line_io.h"
#include "host_tools.h"
#include "machine/host_idle.h"

namespace {

enum class PlainKind { kStdio, kFd, kSerial };

// Flow-control bits of function 0Fh.
constexpr uint8_t kFlowXonXoffTransmit = 0x01;
constexpr uint8_t kFlowXonXoffReceive = 0x08;

struct PlainLine {
  PlainKind kind = PlainKind::kFd;
  LineEnd in;
  LineEnd out;  // the same descriptor as `in` but for stdio
  LineMemory memory;
  bool lost = false;            // a read or write failed: the caller is gone
  bool no_modem_lines = false;  // serial: TIOCMGET failed once, it fails every time
  bool saved_terminal = false;
  termios terminal_before = {};
};

// One caller's line per program; tests choose lines again and again.
PlainLine g_line;

void RestoreTerminal() {
  if (g_line.saved_terminal) tcsetattr(g_line.in.fd, TCSANOW, &g_line.terminal_before);
  g_line.saved_terminal = false;
}

// A terminal on standard input gives every key at once and unchanged for
// the run, and gets its modes back at exit.
void MakeTerminalRaw(PlainLine* line) {
  if (line->in.kind != LineKind::kTerminal || tcgetattr(line->in.fd, &line->terminal_before) != 0) {
    return;
  }
  termios raw = line->terminal_before;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(line->in.fd, TCSANOW, &raw) != 0) return;
  line->saved_terminal = true;
  HostAtExit(RestoreTerminal);
}

// The serial port: 8 data bits, no parity, one stop bit, bytes unchanged
// both ways, no hang-up when we end.
void SetUpPort(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSTOPB | HUPCL);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// Standard input and output on one terminal are one line: looked at once.
bool SameTerminal(const LineEnd& in, const LineEnd& out) {
  struct stat a, b;
  return in.kind == LineKind::kTerminal && out.kind == LineKind::kTerminal && out.write_fd >= 0 &&
         fstat(in.fd, &a) == 0 && fstat(out.fd, &b) == 0 && a.st_rdev == b.st_rdev;
}

void Open(void* context) {
  auto* line = static_cast<PlainLine*>(context);
  if (line->kind == PlainKind::kStdio) {
    LinePrepare(&line->in, LineUse::kInput);
    LinePrepare(&line->out, LineUse::kOutput);
    MakeTerminalRaw(line);
    if (SameTerminal(line->in, line->out)) line->out.fd = line->in.fd;  // writes keep write_fd
  } else {
    LinePrepare(&line->in, LineUse::kBoth);
    if (line->kind == PlainKind::kSerial) SetUpPort(line->in.fd);
    line->out = line->in;
  }
  LineNoteTerminalModes(&line->in);
  LineWatch(&line->memory, line->in, line->out);
  HostIdleWatchLine(line->in.kind == LineKind::kOther ? -1 : line->in.fd);
}

// Carrier follows the input side, and an output end that has a far end (a
// pipe, a socket, a terminal; not a file or /dev/null) also reports the
// caller leaving. A serial device adds its DCD line where it has modem
// lines; a pseudo-terminal has none and reports its far side's hang-up.
bool Carrier(PlainLine* line, bool hung_up) {
  if (line->lost || hung_up) return false;
  if (line->kind != PlainKind::kSerial || line->no_modem_lines) return true;
  int lines = 0;
  if (ioctl(line->in.fd, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  // A device without modem lines says so every time; other errors may pass.
  line->no_modem_lines = errno == ENOTTY || errno == EINVAL;
  return true;
}

uint16_t Status(void* context) {
  auto* line = static_cast<PlainLine*>(context);
  uint16_t ax = kFossilStatusAlwaysOn;
  LineState state = LineLookKept(&line->memory, line->in, line->out);
  if (state.input) ax |= kFossilStatusReceiveReady;
  if (Carrier(line, state.hung_up)) ax |= kFossilStatusCarrier;
  if (!line->lost && state.room) ax |= kFossilStatusOutputRoom;
  if (line->lost || state.drained) ax |= kFossilStatusOutputEmpty;
  return ax;
}

uint16_t Receive(void* context) {
  auto* line = static_cast<PlainLine*>(context);
  for (;;) {
    uint8_t byte;
    // A device that cannot count what waits is read once poll says so.
    bool try_read = line->in.kind == LineKind::kOther || LineBytesWaiting(line->in) > 0;
    long n = try_read ? LineReadWaiting(line->in, &byte, 1) : 0;
    if (n == 1) return byte;
    if (n < 0) line->lost = true;
    if (line->lost || LineHungUp(line->in)) return kFossilReceiveTimeout;
    LineAwaitInput(line->in);
  }
}

uint16_t WriteBlock(void* context, const uint8_t* bytes, uint16_t count) {
  auto* line = static_cast<PlainLine*>(context);
  return LineWriteBlock(line->out, bytes, count, &line->lost);
}

void FlowControl(void* context, uint8_t mode) {
  auto* line = static_cast<PlainLine*>(context);
  termios t;
  if (line->kind != PlainKind::kSerial || tcgetattr(line->in.fd, &t) != 0) return;
  auto set = [](tcflag_t& flags, tcflag_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
  };
  set(t.c_cflag, CRTSCTS, mode & kFossilFlowCtsRts);
  set(t.c_iflag, IXON, mode & kFlowXonXoffTransmit);
  set(t.c_iflag, IXOFF, mode & kFlowXonXoffReceive);
  tcsetattr(line->in.fd, TCSANOW, &t);
}

// Only a socket shows what waits without giving it up.
long Peek(void* context, uint8_t* bytes, size_t count) {
  auto* line = static_cast<PlainLine*>(context);
  if (line->in.kind != LineKind::kSocket) return -1;
  long n = LinePeek(line->in, bytes, count);
  return n < 0 ? 0 : n;
}

// A line chosen before (in a test) lets go of its watches, and of the
// serial port it opened.
void Reset(PlainKind kind) {
  LineForget(&g_line.memory);
  if (g_line.kind == PlainKind::kSerial && g_line.in.fd >= 0) close(g_line.in.fd);
  g_line = PlainLine();
  g_line.kind = kind;
}

void Fill(FossilLine* line) {
  *line = FossilLine();
  line->context = &g_line;
  line->open = Open;
  line->status = Status;
  line->receive = Receive;
  line->write_block = WriteBlock;
  line->flow_control = FlowControl;
  line->peek = Peek;
}

}  // namespace

bool FossilStdioLine(FossilLine* line) {
  Reset(PlainKind::kStdio);
  if (!LineDescribe(STDIN_FILENO, &g_line.in) || !LineDescribe(STDOUT_FILENO, &g_line.out)) {
    return false;
  }
  Fill(line);
  return true;
}

bool FossilFdLine(int fd, FossilLine* line) {
  Reset(PlainKind::kFd);
  if (!LineDescribe(fd, &g_line.in)) return false;
  g_line.out = g_line.in;
  Fill(line);
  return true;
}

bool FossilSerialLine(const char* path, FossilLine* line) {
  Reset(PlainKind::kSerial);
  // Non-blocking, so that neither the open nor any read or write waits for
  // the modem; this descriptor is ours alone.
  int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (!isatty(fd) || !LineDescribe(fd, &g_line.in)) {
    close(fd);
    g_line.in = LineEnd();
    return false;
  }
  g_line.out = g_line.in;
  Fill(line);
  return true;
}
