// The telnet line ("telnet:N") on a real socket pair, with what a client may
// send: the input is read as a list of pieces — data bytes, doubled FFh,
// option requests (WILL/WONT/DO/DONT), subnegotiations and other commands —
// so the data the door must see is known independently of the filter. The
// door's receives must give exactly that data (an Enter sent as CR LF or
// CR NUL arrives as one CR), never a byte of negotiation; every answer the
// door sends is a well-formed WILL/WONT/DO/DONT, at most one per request
// (and the door's own opening requests), so negotiation never loops.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "fossil.h"
#include "fossil/fossil_driver.h"
#include "fuzz_support.h"

using namespace doorkit;

namespace {

constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0;

struct Script {
  std::string wire;      // what the client sends
  std::string expected;  // the data bytes the door must receive
  size_t requests = 0;   // option requests among them
};

// Builds the client's bytes from the fuzz input.
Script Build(const uint8_t* data, size_t size) {
  Script s;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    uint8_t kind = next();
    switch (kind % 8) {
      case 0:
      case 1:
      case 2: {  // a run of data bytes, never FFh, never a bare CR
        uint8_t count = kind / 8 % 8 + 1;
        for (uint8_t i = 0; i < count && at < size; ++i) {
          uint8_t b = next();
          if (b == kIac || b == '\r') b = 'x';
          s.wire += static_cast<char>(b);
          s.expected += static_cast<char>(b);
        }
        break;
      }
      case 3:  // the data byte FFh, doubled
        s.wire += "\xFF\xFF";
        s.expected += '\xFF';
        break;
      case 4: {  // an option request
        static const uint8_t kVerbs[] = {0xFB, 0xFC, 0xFD, 0xFE};
        s.wire += static_cast<char>(kIac);
        s.wire += static_cast<char>(kVerbs[kind / 8 % 4]);
        s.wire += static_cast<char>(next());
        ++s.requests;
        break;
      }
      case 5: {  // a subnegotiation: IAC SB option ... IAC SE
        s.wire += static_cast<char>(kIac);
        s.wire += static_cast<char>(kSb);
        uint8_t count = next() % 12;
        for (uint8_t i = 0; i < count && at < size; ++i) {
          uint8_t b = next();
          s.wire += static_cast<char>(b);
          if (b == kIac) s.wire += static_cast<char>(kIac);
        }
        s.wire += static_cast<char>(kIac);
        s.wire += static_cast<char>(kSe);
        break;
      }
      case 6: {  // another command: NOP, data mark, break, go ahead, ...
        uint8_t command = 0xF1 + next() % 9;  // F1h-F9h
        s.wire += static_cast<char>(kIac);
        s.wire += static_cast<char>(command);
        break;
      }
      case 7:  // Enter as a client sends it
        s.wire += (kind & 8) ? std::string("\r\n") : std::string("\r\0", 2);
        s.expected += '\r';
        break;
    }
  }
  return s;
}

FossilRegisters Call(uint8_t ah, uint8_t al = 0) {
  FossilRegisters r{};
  r.ah = ah;
  r.al = al;
  r.dx = 0;
  return r;
}

void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  fuzz::FreshKit();
  Script script = Build(data, size);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) abort();
  std::string setting = "telnet:" + std::to_string(pair[0]);
  setenv("FOSSIL", setting.c_str(), 1);
  FossilUseOverride(nullptr);
  if (FossilCall(Call(kFossilInitialise)) != kFossilSignature) Fail("no driver on the socket");
  // The client sends in pieces whose lengths come from the input, with the
  // door polling between them.
  std::string received;
  size_t sent = 0, piece = 0;
  int halted = fuzz::Guarded([&] {
    while (sent < script.wire.size() ||
           (FossilCall(Call(kFossilStatus)) & kFossilStatusReceiveReady)) {
      if (sent < script.wire.size()) {
        size_t n = (size ? data[piece++ % size] : 1) % 5 + 1;
        if (n > script.wire.size() - sent) n = script.wire.size() - sent;
        if (write(pair[1], script.wire.data() + sent, n) != static_cast<ssize_t>(n)) abort();
        sent += n;
      }
      while (FossilCall(Call(kFossilStatus)) & kFossilStatusReceiveReady) {
        uint16_t ax = FossilCall(Call(kFossilReceiveWait));
        if (ax & 0xFF00) Fail("a receive after 'byte waiting' found none");
        received += static_cast<char>(ax & 0xFF);
        if (received.size() > script.expected.size()) Fail("more data than the client sent");
      }
    }
  });
  if (halted >= 0) Fail("the line ended the program");
  if (received != script.expected) {
    fprintf(stderr, "data differs: %zu bytes received, %zu sent\n", received.size(),
            script.expected.size());
    abort();
  }
  // What the door sent: only its answers (and its opening requests).
  fcntl(pair[1], F_SETFL, O_NONBLOCK);
  std::string answers;
  char buf[4096];
  ssize_t n;
  while ((n = read(pair[1], buf, sizeof buf)) > 0) answers.append(buf, static_cast<size_t>(n));
  if (answers.size() % 3 != 0) Fail("an answer that is not IAC verb option");
  for (size_t i = 0; i < answers.size(); i += 3) {
    uint8_t iac = answers[i], verb = answers[i + 1];
    if (iac != kIac || verb < 0xFB || verb > 0xFE) Fail("an answer that is not IAC verb option");
  }
  constexpr size_t kOpeningRequests = 3;
  if (answers.size() / 3 > script.requests + kOpeningRequests) Fail("more answers than requests");
  close(pair[1]);
  // The client has gone: carrier is lost.
  if (FossilCall(Call(kFossilStatus)) & kFossilStatusCarrier) Fail("carrier after the close");
  close(pair[0]);
  FossilUseOverride(nullptr);
  return 0;
}
