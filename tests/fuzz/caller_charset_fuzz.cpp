// The UTF-8 layer of the caller's line over a scripted line. Reading: the
// caller's bytes arriving all at once and one at a time give the same PC
// codes, the layer never waits once status said a code waits, and a line
// that can be looked at never gives up a byte beyond the codes received.
// Writing: every PC byte is counted once, whatever part of each block the
// line takes, and what reaches the caller is valid UTF-8 made of the
// bytes' glyphs in order.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fossil/fossil_driver.h"
#include "fossil/utf8_codec.h"
#include "fossil/utf8_line.h"

namespace {

// The scripted line under the layer.
struct ScriptLine {
  std::string arrived;  // bytes the caller sent so far
  size_t taken = 0;     // bytes the layer took
  bool carrier = true;
  bool can_look = true;
  size_t write_limit = 1;  // line bytes taken per block write
  std::string wire;        // what reached the caller
};
ScriptLine script;

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

uint16_t Status(void*) {
  uint16_t ax = kFossilStatusAlwaysOn | kFossilStatusOutputEmpty | kFossilStatusOutputRoom;
  if (script.taken < script.arrived.size()) ax |= kFossilStatusReceiveReady;
  if (script.carrier) ax |= kFossilStatusCarrier;
  return ax;
}

uint16_t Receive(void*) {
  if (script.taken < script.arrived.size()) {
    return static_cast<uint8_t>(script.arrived[script.taken++]);
  }
  // Here a real line would wait for the caller's next byte.
  if (script.carrier) Fail("the layer waited for a byte after status said a code waits");
  return kFossilReceiveTimeout;
}

uint16_t WriteBlock(void*, const uint8_t* bytes, uint16_t count) {
  size_t n = count < script.write_limit ? count : script.write_limit;
  script.wire.append(reinterpret_cast<const char*>(bytes), n);
  return static_cast<uint16_t>(n);
}

long Peek(void*, uint8_t* bytes, size_t count) {
  if (!script.can_look) return -1;
  size_t n = 0;
  for (; n < count && script.taken + n < script.arrived.size(); ++n) {
    bytes[n] = static_cast<uint8_t>(script.arrived[script.taken + n]);
  }
  return static_cast<long>(n);
}

void Open(void*) {}
void FlowControl(void*, uint8_t) {}

FossilLine layer;

void Fresh(bool can_look, size_t write_limit) {
  script = ScriptLine();
  script.can_look = can_look;
  script.write_limit = write_limit;
  layer = FossilLine();
  layer.open = Open;
  layer.status = Status;
  layer.receive = Receive;
  layer.write_block = WriteBlock;
  layer.flow_control = FlowControl;
  layer.peek = Peek;
  FossilUtf8Wrap(&layer);
  layer.open(layer.context);
}

// The line bytes each code of a whole input stands for.
std::string Expected(const std::string& line, std::string* lengths) {
  std::string codes;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(line.data());
  size_t left = line.size();
  while (left > 0) {
    Utf8Read next = Utf8ReadCode(at, left, true);
    if (next.length == 0 || next.length > left) Fail("the reader stalled on a whole input");
    codes.push_back(static_cast<char>(next.code));
    lengths->push_back(static_cast<char>(next.length));
    at += next.length;
    left -= next.length;
  }
  return codes;
}

// Receives while status says a code waits; on a line that can be looked
// at, checks that the line gave up exactly the bytes of the codes so far.
void Drain(std::string* got, const std::string& lengths) {
  while (layer.status(layer.context) & kFossilStatusReceiveReady) {
    uint16_t code = layer.receive(layer.context);
    if (code & 0xFF00) Fail("receive after a waiting code found none");
    got->push_back(static_cast<char>(code));
    if (got->size() > lengths.size()) Fail("more codes than the input holds");
  }
  if (script.can_look) {
    size_t consumed = 0;
    for (size_t i = 0; i < got->size(); ++i) consumed += static_cast<uint8_t>(lengths[i]);
    // Reading ahead is allowed only for the byte that broke off a piece;
    // looked-at lines do not need even that.
    if (script.taken != consumed) Fail("the layer took bytes beyond the codes it gave");
  }
}

std::string ReadThrough(const std::string& line, bool can_look, bool byte_by_byte,
                        const std::string& lengths) {
  Fresh(can_look, 1);
  std::string got;
  if (byte_by_byte) {
    for (char c : line) {
      script.arrived.push_back(c);
      Drain(&got, lengths);
    }
  } else {
    script.arrived = line;
    Drain(&got, lengths);
  }
  script.carrier = false;  // the caller hangs up
  Drain(&got, lengths);
  if (!(layer.receive(layer.context) & kFossilReceiveTimeout))
    Fail("a code after the line ran dry");
  return got;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    Utf8Read r = Utf8ReadCode(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, true);
    uint8_t lead = static_cast<uint8_t>(s[i]);
    // A valid sequence reads as its own length and never as "?" unless
    // it is the "?" itself or a character without a PC form.
    size_t want = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (r.length != want) return false;
    i += r.length;
  }
  return true;
}

void WriteThrough(const std::string& pc, size_t write_limit) {
  Fresh(true, write_limit);
  std::string expected;
  for (char c : pc) {
    uint8_t form[kUtf8MaxLineForm];
    size_t n = Utf8LineForm(static_cast<uint8_t>(c), form);
    expected.append(reinterpret_cast<char*>(form), n);
  }
  size_t done = 0;
  int idle_calls = 0;
  while (done < pc.size()) {
    size_t count = pc.size() - done;
    uint16_t taken =
        layer.write_block(layer.context, reinterpret_cast<const uint8_t*>(pc.data()) + done,
                          static_cast<uint16_t>(count));
    if (taken > count) Fail("a block write took more than it was given");
    if (taken == 0 && ++idle_calls > 8) Fail("block writes made no progress");
    if (taken) idle_calls = 0;
    done += taken;
  }
  // Whatever is owed goes out with the status calls, as the door's wait
  // for an empty output makes them.
  for (int i = 0; i < 8 && !(layer.status(layer.context) & kFossilStatusOutputEmpty); ++i) {
  }
  if (!(layer.status(layer.context) & kFossilStatusOutputEmpty)) Fail("the output never emptied");
  if (script.wire != expected) Fail("the caller got other bytes than the glyphs written");
  if (!ValidUtf8(script.wire)) Fail("the caller got invalid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: line bytes a block write takes (1 to 8).
  size_t write_limit = (data[0] & 7) + 1;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (bytes.size() > 4096) bytes.resize(4096);

  std::string lengths;
  std::string expected = Expected(bytes, &lengths);
  for (bool can_look : {true, false}) {
    if (ReadThrough(bytes, can_look, false, lengths) != expected) Fail("whole input read wrong");
    if (ReadThrough(bytes, can_look, true, lengths) != expected) {
      Fail("byte-by-byte input read unlike the whole");
    }
  }
  WriteThrough(bytes, write_limit);
  return 0;
}
