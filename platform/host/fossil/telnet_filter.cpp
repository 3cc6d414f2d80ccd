// The telnet layer of a caller's socket.
#include "fossil/telnet_filter.h"

namespace {

enum State : uint8_t {
  kData,
  kAfterCr,  // a CR went to the door; a NUL or LF behind it belongs to it
  kAfterIac,
  kOption,  // WILL, WONT, DO or DONT seen
  kSub,     // inside subnegotiation
  kSubIac,
};

enum Side : uint8_t { kNo, kYes, kAsked };

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

TelnetByte Nothing() {
  return TelnetByte{false, 0, 0, 0};
}
TelnetByte Data(uint8_t value) {
  return TelnetByte{true, value, 0, 0};
}

TelnetByte AfterIac(TelnetParser& p, uint8_t byte) {
  switch (byte) {
    case kTelnetIac:
      p.state = kData;
      return Data(kTelnetIac);
    case kTelnetWill:
    case kTelnetWont:
    case kTelnetDo:
    case kTelnetDont:
      p.state = kOption;
      p.verb = byte;
      return Nothing();
    case kTelnetSb:
      p.state = kSub;
      return Nothing();
    default:  // NOP, go-ahead, break, are-you-there ...: nothing for the door
      p.state = kData;
      return Nothing();
  }
}

void Send(std::string* out, uint8_t verb, uint8_t option) {
  out->push_back(static_cast<char>(kTelnetIac));
  out->push_back(static_cast<char>(verb));
  out->push_back(static_cast<char>(option));
}

// What we do ourselves: echo the caller's keys and leave out go-ahead.
bool WeOffer(uint8_t option) {
  return option == kTelnetOptionEcho || option == kTelnetOptionSuppressGoAhead;
}
// What we let the client do: leave out go-ahead.
bool WeAccept(uint8_t option) {
  return option == kTelnetOptionSuppressGoAhead;
}

// One side of an option; `enable` is what the client asks for. The answer
// verbs are the ones that side speaks: WILL/WONT for ours, DO/DONT for
// the client's.
void Answer(uint8_t& side, bool enable, bool allowed, uint8_t yes, uint8_t no, uint8_t option,
            std::string* out) {
  if (enable) {
    if (side == kYes) return;
    if (side == kAsked) {  // the answer to our own request
      side = kYes;
      return;
    }
    if (allowed) {
      side = kYes;
      Send(out, yes, option);
    } else {
      Send(out, no, option);
    }
  } else {
    if (side == kNo) return;
    bool confirm = side == kYes;
    side = kNo;
    if (confirm) Send(out, no, option);
  }
}

}  // namespace

TelnetByte TelnetStep(TelnetParser& p, uint8_t byte) {
  switch (p.state) {
    case kAfterCr:
      p.state = kData;
      if (byte == 0 || byte == kLf) return Nothing();
      [[fallthrough]];
    case kData:
      if (byte == kTelnetIac) {
        p.state = kAfterIac;
        return Nothing();
      }
      if (byte == kCr) p.state = kAfterCr;
      return Data(byte);
    case kAfterIac:
      return AfterIac(p, byte);
    case kOption:
      p.state = kData;
      return TelnetByte{false, 0, p.verb, byte};
    case kSub:
      if (byte == kTelnetIac) p.state = kSubIac;
      return Nothing();
    case kSubIac:
      if (byte == kTelnetIac) {  // FFh inside the subnegotiation
        p.state = kSub;
        return Nothing();
      }
      if (byte == kTelnetSe) {
        p.state = kData;
        return Nothing();
      }
      return AfterIac(p, byte);  // an unterminated subnegotiation ends here
    default:
      p.state = kData;
      return Nothing();
  }
}

void TelnetStart(TelnetOptions& options, std::string* out) {
  options.ours[kTelnetOptionEcho] = kAsked;
  options.ours[kTelnetOptionSuppressGoAhead] = kAsked;
  options.theirs[kTelnetOptionSuppressGoAhead] = kAsked;
  Send(out, kTelnetWill, kTelnetOptionEcho);
  Send(out, kTelnetWill, kTelnetOptionSuppressGoAhead);
  Send(out, kTelnetDo, kTelnetOptionSuppressGoAhead);
}

void TelnetNegotiate(TelnetOptions& options, uint8_t verb, uint8_t option, std::string* out) {
  switch (verb) {
    case kTelnetDo:
    case kTelnetDont:
      Answer(options.ours[option], verb == kTelnetDo, WeOffer(option), kTelnetWill, kTelnetWont,
             option, out);
      break;
    case kTelnetWill:
    case kTelnetWont:
      Answer(options.theirs[option], verb == kTelnetWill, WeAccept(option), kTelnetDo, kTelnetDont,
             option, out);
      break;
    default:
      break;
  }
}
