// The UTF-8 layer of the caller's line.
#include "fossil/utf8_line.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fossil/utf8_codec.h"
#include "machine/host_stderr_lines.h"

namespace {

// A block write hands the driver at most this many line bytes.
constexpr size_t kWireLimit = 0xFFFF;

FossilLine inner;
// Line bytes taken from the driver that begin the next character: only on
// a line that cannot show its bytes without giving them up, or the one
// byte that broke off a malformed sequence.
uint8_t held[kUtf8MaxSequence];
size_t held_count = 0;
// The rest of a character whose first bytes the driver took; it goes out
// before anything else.
uint8_t owed[kUtf8MaxLineForm];
size_t owed_count = 0;
std::vector<uint8_t> wire;

void DropHeld(size_t count) {
  memmove(held, held + count, held_count - count);
  held_count -= count;
}

bool PayOwed() {
  while (owed_count > 0) {
    uint16_t sent = inner.write_block(inner.context, owed, static_cast<uint16_t>(owed_count));
    if (sent == 0) return false;
    memmove(owed, owed + sent, owed_count - sent);
    owed_count -= sent;
  }
  return true;
}

// The known bytes of the next character: those held, then those the line
// shows without giving them up. `looked` is false when the line cannot.
size_t Look(uint8_t* view, bool* looked) {
  memcpy(view, held, held_count);
  size_t count = held_count;
  long shown = inner.peek ? inner.peek(inner.context, view + count, kUtf8MaxSequence - count) : -1;
  *looked = shown >= 0;
  if (shown > 0) count += static_cast<size_t>(shown);
  return count;
}

// The line ended for reading: no carrier and nothing more in it.
bool Ended(uint16_t status) {
  return !(status & kFossilStatusCarrier) && !(status & kFossilStatusReceiveReady);
}

// Whether a whole character (or a byte that starts none) waits. A line
// that cannot be looked at gives up the bytes of this one character, never
// more, as they arrive.
bool CharacterWaiting(uint16_t status) {
  // Nothing held and nothing waiting: no character, and no look needed.
  if (held_count == 0 && !(status & kFossilStatusReceiveReady)) return false;
  uint8_t view[kUtf8MaxSequence];
  bool looked;
  size_t count = Look(view, &looked);
  if (looked) return Utf8ReadCode(view, count, !(status & kFossilStatusCarrier)).length > 0;
  for (;;) {
    if (Utf8ReadCode(held, held_count, Ended(status)).length > 0) return true;
    if (!(status & kFossilStatusReceiveReady)) return false;
    uint16_t byte = inner.receive(inner.context);
    if (byte & kFossilReceiveTimeout) return held_count > 0;
    held[held_count++] = static_cast<uint8_t>(byte);
    status = inner.status(inner.context);
  }
}

uint16_t Status(void*) {
  uint16_t ax = inner.status(inner.context);
  bool waiting = CharacterWaiting(ax);
  ax &= static_cast<uint16_t>(~kFossilStatusReceiveReady);
  if (waiting) ax |= kFossilStatusReceiveReady;
  if (!PayOwed()) {
    ax &= static_cast<uint16_t>(~(kFossilStatusOutputEmpty | kFossilStatusOutputRoom));
  }
  return ax;
}

// Takes the first `length` bytes of the known ones: the held, then the
// line's.
void Take(size_t length) {
  size_t from_held = length < held_count ? length : held_count;
  DropHeld(from_held);
  for (size_t i = from_held; i < length; ++i) inner.receive(inner.context);
}

uint16_t Receive(void*) {
  for (;;) {
    uint16_t status = inner.status(inner.context);
    uint8_t view[kUtf8MaxSequence];
    bool looked;
    size_t count = Look(view, &looked);
    if (looked) {
      Utf8Read next = Utf8ReadCode(view, count, !(status & kFossilStatusCarrier));
      if (next.length > 0) {
        Take(next.length);
        return next.code;
      }
    }
    Utf8Read next = Utf8ReadCode(held, held_count, Ended(status));
    if (next.length > 0) {
      DropHeld(next.length);
      return next.code;
    }
    // Not whole yet: wait for the line's next byte.
    uint16_t byte = inner.receive(inner.context);
    if (byte & kFossilReceiveTimeout) {
      if (held_count == 0) return byte;
      next = Utf8ReadCode(held, held_count, true);
      DropHeld(next.length);
      return next.code;
    }
    held[held_count++] = static_cast<uint8_t>(byte);
  }
}

size_t FormLength(uint8_t code) {
  uint8_t form[kUtf8MaxLineForm];
  return Utf8LineForm(code, form);
}

uint16_t WriteBlock(void*, const uint8_t* bytes, uint16_t count) {
  if (!PayOwed()) return 0;
  wire.clear();
  uint16_t fitted = 0;
  while (fitted < count && wire.size() + kUtf8MaxLineForm <= kWireLimit) {
    uint8_t form[kUtf8MaxLineForm];
    size_t length = Utf8LineForm(bytes[fitted], form);
    wire.insert(wire.end(), form, form + length);
    ++fitted;
  }
  size_t sent = inner.write_block(inner.context, wire.data(), static_cast<uint16_t>(wire.size()));
  // A character the driver took only in part counts as taken; its rest is
  // owed.
  uint16_t taken = 0;
  size_t at = 0;
  while (taken < fitted && at < sent) {
    size_t end = at + FormLength(bytes[taken]);
    if (end > sent) {
      owed_count = end - sent;
      memcpy(owed, wire.data() + sent, owed_count);
    }
    at = end;
    ++taken;
  }
  return taken;
}

void Open(void*) {
  inner.open(inner.context);
}

void FlowControl(void*, uint8_t mode) {
  inner.flow_control(inner.context, mode);
}

}  // namespace

void FossilUtf8Wrap(FossilLine* line) {
  inner = *line;
  held_count = 0;
  owed_count = 0;
  *line = FossilLine();
  line->open = Open;
  line->status = Status;
  line->receive = Receive;
  line->write_block = WriteBlock;
  line->flow_control = FlowControl;
}

void FossilApplyCharset(FossilLine* line) {
  const char* charset = getenv("VOK_CHARSET");
  if (!charset || !*charset || strcmp(charset, "cp437") == 0) return;
  if (strcmp(charset, "utf8") == 0) {
    FossilUtf8Wrap(line);
    return;
  }
  std::string warning = std::string("VOK_CHARSET=") + charset +
                        " is not a character set of the line (utf8 or cp437): the caller gets "
                        "code page 437";
  HostReportLine(warning.c_str());
}
