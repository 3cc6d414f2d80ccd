// Caller output: every text goes to the caller through the FOSSIL driver
// and is echoed on the local screen while the local echo is on. Every
// write watches the call (WatchCall), so a write can end the program with
// kExitCarrierLost, kExitTimeUsedUp or kExitInactive, and a driver that
// takes nothing for a minute ends it with kExitDriverGaveUp.
#pragma once

#include <stdint.h>

#include "runtime.h"
#include "text_codes.h"  // the colour numbers kBlack ... kBrightWhite

namespace doorkit {

// A PC colour: background 0-7, foreground 0-15, blink 1 or 0.
struct Color {
  uint8_t Back;
  uint8_t Fore;
  uint8_t Blink;
};

enum class LineEnding : uint8_t { kNone, kCrLf };

// The colour of the last write.
struct CallerOutputRecord {
  Color Current;
};

extern CallerOutputRecord CallerOutput;

// Bright white on black.
void ResetCallerOutput();

// The colour as an SGR sequence to an ANSI caller; for a plain caller only
// the local screen's colour changes.
void SetColor(Color color);
// The text in that colour; inline codes Ctrl-K "[" background foreground
// (hex digits) become colour changes for an ANSI caller and vanish for a
// plain one. kCrLf ends the line (the line end in black on black).
void WriteText(Color color, const String& text, LineEnding ending);
void Write(Color color, const String& text);
// The text and a line end, kept above the status line.
void WriteLine(Color color, const String& text);
// printf-like: %s (a C string), %d (int), %u (unsigned), %%; at most 255
// characters.
void WriteFormat(Color color, const char* format, ...) __attribute__((format(printf, 2, 3)));
// To the local screen only (while the local echo is on).
void WriteLocal(Color color, const String& text);
void WriteLocalLine(Color color, const String& text);
// The caller's cursor (ANSI callers only; a place off 80x25 is ignored).
void SetCursor(uint8_t row, uint8_t col);
void NewLine();
// Bytes as they are, to the caller and echoed.
void WriteRaw(const String& text);

}  // namespace doorkit
