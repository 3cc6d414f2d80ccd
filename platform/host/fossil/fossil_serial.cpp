// The caller's line as a serial device ("serial:PATH"): raw 8N1 through
// termios, carrier from the modem's DCD line, hardware flow control on
// request. The port stays open and set up when the program ends.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "fossil/fossil_driver.h"
#include "fossil/line_io.h"
#include "machine/host_idle.h"

namespace {

// Flow-control bits of function 0Fh.
constexpr uint8_t kFlowXonXoffTransmit = 0x01;
constexpr uint8_t kFlowXonXoffReceive = 0x08;

LineEnd port;
bool lost = false;
bool no_modem_lines = false;  // TIOCMGET failed once: it fails every time

void Open() {
  LinePrepare(&port, LineUse::kBoth);
  termios t;
  if (tcgetattr(port.fd, &t) == 0) {
    cfmakeraw(&t);                   // 8 data bits, no parity, bytes unchanged both ways
    t.c_cflag &= ~(CSTOPB | HUPCL);  // one stop bit; no hang-up when we end
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(port.fd, TCSANOW, &t);
  }
  HostIdleWatchLine(port.fd);
}

// DCD where the device has modem lines; a pseudo-terminal has none and
// reports the hang-up of its far side instead.
bool Carrier(bool hung_up) {
  if (lost || hung_up) return false;
  if (no_modem_lines) return true;
  int lines = 0;
  if (ioctl(port.fd, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  // A device without modem lines says so every time; other errors may pass.
  no_modem_lines = errno == ENOTTY || errno == EINVAL;
  return true;
}

uint16_t Status() {
  uint16_t ax = kFossilStatusAlwaysOn;
  LineState state = LineLook(port, port);
  if (state.input) ax |= kFossilStatusReceiveReady;
  if (Carrier(state.hung_up)) ax |= kFossilStatusCarrier;
  if (!lost && state.room) ax |= kFossilStatusOutputRoom;
  if (lost || LineOutputDrained(port, state.room)) ax |= kFossilStatusOutputEmpty;
  return ax;
}

uint16_t Receive() {
  for (;;) {
    uint8_t byte;
    long n = LineReadWaiting(port, &byte, 1);
    if (n == 1) return byte;
    if (n < 0) lost = true;
    if (lost || LineHungUp(port)) return kFossilReceiveTimeout;
    LineAwaitInput(port);
  }
}

uint16_t WriteBlock(const uint8_t* bytes, uint16_t count) {
  return LineWriteBlock(port, bytes, count, &lost);
}

bool Transmit(uint8_t byte) {
  return WriteBlock(&byte, 1) == 1;
}

void FlowControl(uint8_t mode) {
  termios t;
  if (tcgetattr(port.fd, &t) != 0) return;
  auto set = [](tcflag_t& flags, tcflag_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
  };
  set(t.c_cflag, CRTSCTS, mode & kFossilFlowCtsRts);
  set(t.c_iflag, IXON, mode & kFlowXonXoffTransmit);
  set(t.c_iflag, IXOFF, mode & kFlowXonXoffReceive);
  tcsetattr(port.fd, TCSANOW, &t);
}

}  // namespace

bool FossilSerialLine(const char* path, FossilLine* line) {
  if (port.fd >= 0) close(port.fd);  // a driver chosen before, in a test
  port = LineEnd();
  // Non-blocking, so that neither the open nor any read or write waits for
  // the modem; this descriptor is ours alone.
  int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (!isatty(fd) || !LineDescribe(fd, &port)) {
    close(fd);
    return false;
  }
  lost = false;
  no_modem_lines = false;
  *line = FossilLine{Open, Status, Receive, Transmit, WriteBlock, FlowControl};
  return true;
}
