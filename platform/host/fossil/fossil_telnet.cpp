// The caller's line as an inherited socket that speaks telnet ("telnet:N").
// Telnet commands are taken out of the input as they come; data bytes stay
// in the socket until the door receives them. Output doubles FFh.
#include <string>
#include <vector>

#include "fossil/fossil_driver.h"
#include "fossil/line_io.h"
#include "fossil/telnet_filter.h"
#include "machine/host_idle.h"

namespace {

// How many bytes one look at the socket takes in.
constexpr size_t kPeekBytes = 512;
// Wire bytes owed to the client beyond which answers to a client that
// floods us with requests are dropped.
constexpr size_t kOwedLimit = 4096;

LineEnd sock;
LineMemory memory;
bool lost = false;
TelnetParser parser;
TelnetOptions options;
// Wire bytes that must go out before anything else: negotiation answers
// and the second half of a doubled FFh the socket did not take.
std::string owed;
// A data byte was found at the front of the input: it stays there until the
// door receives it, so the status needs no new look at what waits.
bool data_ahead = false;

void Lose() {
  lost = true;
  owed.clear();
}

// Sends what is owed; true when nothing is left owing.
bool PayOwed() {
  if (owed.empty()) return true;
  if (lost) return false;
  long n = LineWriteNoWait(sock, reinterpret_cast<const uint8_t*>(owed.data()), owed.size());
  if (n < 0) {
    Lose();
    return false;
  }
  owed.erase(0, static_cast<size_t>(n));
  return owed.empty();
}

void Owe(const std::string& answers) {
  if (owed.size() + answers.size() <= kOwedLimit) owed += answers;
}

// Takes the commands in front of the next data byte out of the socket;
// true when a data byte waits behind them.
bool TakeCommands() {
  uint8_t look[kPeekBytes];
  for (;;) {
    long n = LinePeek(sock, look, sizeof look);
    if (n <= 0) {
      if (n < 0) lost = true;  // end of file: the client closed
      return false;
    }
    TelnetParser trial = parser;
    long commands = 0;
    bool data = false;
    for (; commands < n; ++commands) {
      if (TelnetStep(trial, look[commands]).is_data) {
        data = true;
        break;
      }
    }
    if (commands > 0) {
      uint8_t taken[kPeekBytes];
      long got = LineReadWaiting(sock, taken, static_cast<size_t>(commands));
      if (got < 0) {
        lost = true;
        return false;
      }
      std::string answers;
      for (long i = 0; i < got; ++i) {
        TelnetByte b = TelnetStep(parser, taken[i]);
        if (b.verb) TelnetNegotiate(options, b.verb, b.option, &answers);
      }
      Owe(answers);
      PayOwed();
      if (got < commands) return false;
    }
    if (data) return true;
    if (n < static_cast<long>(sizeof look)) return false;
  }
}

void Open(void*) {
  LinePrepare(&sock, LineUse::kBoth);
  LineWatch(&memory, sock, sock);
  HostIdleWatchLine(sock.fd);
  std::string requests;
  TelnetStart(options, &requests);
  Owe(requests);
  PayOwed();
}

// One look at the socket answers the status; commands are taken out only
// when bytes wait.
uint16_t Status(void*) {
  uint16_t ax = kFossilStatusAlwaysOn;
  PayOwed();
  LineState state = LineLookKept(&memory, sock, sock);
  if (state.input && (data_ahead || TakeCommands())) {
    data_ahead = true;
    ax |= kFossilStatusReceiveReady;
  }
  if (!lost && !state.hung_up) ax |= kFossilStatusCarrier;
  if (!lost && owed.empty() && state.room) ax |= kFossilStatusOutputRoom;
  if (lost || (owed.empty() && state.drained)) ax |= kFossilStatusOutputEmpty;
  return ax;
}

uint16_t Receive(void*) {
  for (;;) {
    if (TakeCommands()) {
      uint8_t byte;
      data_ahead = false;
      if (LineReadWaiting(sock, &byte, 1) == 1) {
        TelnetByte b = TelnetStep(parser, byte);
        if (b.is_data) return b.value;
      }
    }
    if (lost || LineHungUp(sock)) {
      if (LineBytesWaiting(sock) == 0) return kFossilReceiveTimeout;
    } else {
      LineAwaitInput(sock);
    }
  }
}

// Sends door bytes with FFh doubled; returns how many door bytes went.
// When the socket takes only the first half of a doubled FFh, that byte
// counts as taken and its second half is owed.
uint16_t WriteBlock(void*, const uint8_t* bytes, uint16_t count) {
  if (lost || !PayOwed()) return 0;
  std::vector<uint8_t> wire;
  wire.reserve(count + count / 8 + 2);
  for (uint16_t i = 0; i < count; ++i) {
    wire.push_back(bytes[i]);
    if (bytes[i] == kTelnetIac) wire.push_back(kTelnetIac);
  }
  long sent = LineWriteNoWait(sock, wire.data(), wire.size());
  if (sent < 0) {
    Lose();
    return 0;
  }
  uint16_t taken = 0;
  size_t at = 0;  // wire offset of door byte `taken`
  while (taken < count && at < static_cast<size_t>(sent)) {
    at += bytes[taken] == kTelnetIac ? 2 : 1;
    ++taken;
  }
  if (at > static_cast<size_t>(sent)) owed.push_back(static_cast<char>(kTelnetIac));
  return taken;
}

void FlowControl(void*, uint8_t) {}

// The data bytes that wait, as receive would give them, commands between
// them left out; nothing is taken.
long Peek(void*, uint8_t* bytes, size_t count) {
  uint8_t look[kPeekBytes];
  long n = lost ? 0 : LinePeek(sock, look, sizeof look);
  TelnetParser trial = parser;
  size_t found = 0;
  for (long i = 0; i < n && found < count; ++i) {
    TelnetByte b = TelnetStep(trial, look[i]);
    if (b.is_data) bytes[found++] = b.value;
  }
  return static_cast<long>(found);
}

}  // namespace

bool FossilTelnetLine(int fd, FossilLine* line) {
  LineForget(&memory);  // a line chosen before, in a test
  if (!LineDescribe(fd, &sock) || sock.kind != LineKind::kSocket) return false;
  lost = false;
  parser = TelnetParser();
  options = TelnetOptions();
  owed.clear();
  data_ahead = false;
  *line = FossilLine();
  line->open = Open;
  line->status = Status;
  line->receive = Receive;
  line->write_block = WriteBlock;
  line->flow_control = FlowControl;
  line->peek = Peek;
  return true;
}
