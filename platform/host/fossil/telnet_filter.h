// The telnet layer of a caller's socket, one received byte at a time:
// commands and option negotiation are taken out, IAC IAC is the data byte
// FFh, and the CR NUL or CR LF that a client sends for its Enter key is
// the single CR a terminal gives.
#pragma once

#include <stdint.h>

#include <string>

constexpr uint8_t kTelnetIac = 0xFF;
constexpr uint8_t kTelnetDont = 0xFE;
constexpr uint8_t kTelnetDo = 0xFD;
constexpr uint8_t kTelnetWont = 0xFC;
constexpr uint8_t kTelnetWill = 0xFB;
constexpr uint8_t kTelnetSb = 0xFA;
constexpr uint8_t kTelnetSe = 0xF0;

constexpr uint8_t kTelnetOptionEcho = 1;
constexpr uint8_t kTelnetOptionSuppressGoAhead = 3;

struct TelnetParser {
  uint8_t state = 0;
  uint8_t verb = 0;  // WILL, WONT, DO or DONT waiting for its option
};

struct TelnetByte {
  bool is_data;  // the byte gave the data byte `value`
  uint8_t value;
  uint8_t verb;  // not 0: the byte completed the request `verb` `option`
  uint8_t option;
};

TelnetByte TelnetStep(TelnetParser& parser, uint8_t byte);

// Where each option stands, on our side and on the client's.
struct TelnetOptions {
  uint8_t ours[256] = {};
  uint8_t theirs[256] = {};
};

// Asks for character-at-a-time mode: we echo, and go-ahead is suppressed
// both ways. Appends the requests to `out`.
void TelnetStart(TelnetOptions& options, std::string* out);
// Answers the client's request. Only a request that changes an option's
// state is answered, so negotiation never loops; options a door cannot
// honour are refused.
void TelnetNegotiate(TelnetOptions& options, uint8_t verb, uint8_t option, std::string* out);
