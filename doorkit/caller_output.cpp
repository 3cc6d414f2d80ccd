// Caller output: the one road to the caller's terminal (through the FOSSIL
// driver) and to the local screen (through the console, escape sequences
// handed to the local ANSI interpreter).
#include "doorkit/caller_output.h"

#include <stdarg.h>

#include "console.h"
#include "doorkit/call_watch.h"
#include "doorkit/caller_line.h"
#include "doorkit/exit_codes.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil.h"
#include "runtime.h"
#include "text_codes.h"

namespace doorkit {

CallerOutputRecord CallerOutput = {{kBlack, kBrightWhite, 0}};

namespace {

constexpr uint8_t kInlineCode = 11;  // Ctrl-K, "[", background, foreground
constexpr char kSequenceEnds[] = "ABCDfHJKmus";

bool IsSequenceEnd(uint8_t c) {
  for (const char* e = kSequenceEnds; *e; ++e) {
    if (static_cast<uint8_t>(*e) == c) return true;
  }
  return false;
}

// The local echo: bytes to the console, escape sequences (ESC up to the
// first end letter) to the interpreter. A sequence still open at the end
// of the text is dropped.
void LocalEcho(const String& text) {
  bool in_sequence = false;
  String sequence;
  size_t run_start = 0;  // plain bytes are written a run at a time
  for (size_t i = 0; i < text.Length(); ++i) {
    uint8_t c = text.At(i);
    if (c == kEsc || in_sequence) {
      if (!in_sequence && i > run_start) ConsoleWrite(text.CStr() + run_start, i - run_start);
      if (c == kEsc) {
        in_sequence = true;
        sequence.Clear();
      } else {
        sequence += static_cast<char>(c);
        if (IsSequenceEnd(c)) {
          AnsiInterpret(sequence);
          in_sequence = false;
        }
      }
      run_start = i + 1;
    }
  }
  if (!in_sequence && text.Length() > run_start) {
    ConsoleWrite(text.CStr() + run_start, text.Length() - run_start);
  }
}

int8_t HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
  return -1;
}

// The SGR sequence (ESC included) that sets intensity, blink, foreground
// and background for the colour triple.
String SgrSequence(uint8_t back, uint8_t fore, uint8_t blink) {
  char intensity = '0';
  if (fore > 7) {
    intensity = '1';
    fore = static_cast<uint8_t>(fore - 8);
  }
  String s;
  s += static_cast<char>(kEsc);
  s += '[';
  if (blink == 1) {
    s += intensity;
    s += ";5";
  } else {
    s += "0;";
    s += intensity;
  }
  s += ";3";
  s += static_cast<char>('0' + kPcToAnsiColor[fore & 7]);
  s += ";4";
  s += static_cast<char>('0' + kPcToAnsiColor[back & 7]);
  s += 'm';
  return s;
}

// What the four bytes of an inline code at `p` become: the SGR sequence of
// the code for an ANSI caller, nothing for a plain one. A code with a digit
// other than "0"-"9", "A"-"F", or one cut short by the end of the text,
// changes no colour and becomes nothing.
String InlineReplacement(const String& text, size_t p) {
  if (Session.AnsiGraphics != 1 || p + 3 >= text.Length()) return String();
  int8_t b = HexDigit(text.At(p + 2));
  int8_t f = HexDigit(text.At(p + 3));
  if (b < 0 || f < 0) return String();
  uint8_t blink = b >= 8 ? 1 : 0;
  return SgrSequence(static_cast<uint8_t>(b & 7), static_cast<uint8_t>(f), blink);
}

// Replaces every inline colour code, searching again from the start after
// each one. Each step removes one Ctrl-K and adds none, so this ends.
String ExpandInlineCodes(const String& text) {
  String r(text);
  for (;;) {
    size_t p = 0;
    while (p + 1 < r.Length() && !(r.At(p) == kInlineCode && r.At(p + 1) == '[')) ++p;
    if (p + 1 >= r.Length()) return r;
    String replacement = InlineReplacement(r, p);
    String rebuilt;
    rebuilt.Append(r.CStr(), p);
    rebuilt.Append(replacement);
    if (p + 4 < r.Length()) rebuilt.Append(r.CStr() + p + 4, r.Length() - p - 4);
    r = rebuilt;
  }
}

}  // namespace

void ResetCallerOutput() {
  CallerOutput = CallerOutputRecord{{kBlack, kBrightWhite, 0}};
}

void SetColor(Color color) {
  String sequence = SgrSequence(color.Back, color.Fore, color.Blink);
  if (Session.AnsiGraphics == 1) {
    WriteRaw(sequence);
  } else {
    sequence.Erase(0, 1);  // the interpreter takes it without the ESC
    AnsiInterpret(sequence);
  }
}

void WriteText(Color color, const String& text, LineEnding ending) {
  WatchCall();
  Color& current = CallerOutput.Current;
  if (color.Back != current.Back || color.Fore != current.Fore || color.Blink != current.Blink) {
    current = color;
    WatchCall();
  }
  SetColor(color);
  WriteRaw(ExpandInlineCodes(text));
  if (ending == LineEnding::kCrLf) {
    // Black on black for the line end, so that a line the caller's
    // terminal scrolls in is not painted in the current background.
    Write(Color{kBlack, kBlack, 0}, String());
    NewLine();
    Write(color, String());
  }
  WatchCall();
}

void Write(Color color, const String& text) {
  WriteText(color, text, LineEnding::kNone);
}

void WriteLine(Color color, const String& text) {
  WriteText(color, text, LineEnding::kCrLf);
  if (Kit.StatusLineOn) KeepAboveStatus();
}

void WriteFormat(Color color, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  String text;
  for (const char* p = format; *p; ++p) {
    if (*p != '%' || p[1] == 0) {
      text += *p;
      continue;
    }
    switch (*++p) {
      case 's':
        text += va_arg(arguments, const char*);
        break;
      case 'd':
        text += DecimalText(va_arg(arguments, int));
        break;
      case 'u':
        text += DecimalText(static_cast<int32_t>(va_arg(arguments, unsigned)));
        break;
      default:  // "%%", and a conversion this does not know, stand as the character
        text += *p;
        break;
    }
  }
  va_end(arguments);
  Write(color, text);
}

void WriteLocal(Color color, const String& text) {
  SetColor(color);
  if (Kit.SnoopOn) LocalEcho(text);
}

void WriteLocalLine(Color color, const String& text) {
  WriteLocal(color, text + "\r\n");
  if (Kit.StatusLineOn) KeepAboveStatus();
}

void SetCursor(uint8_t row, uint8_t col) {
  if (row > 25 || col > 80 || Session.AnsiGraphics < 1) return;
  String sequence;
  sequence += static_cast<char>(kEsc);
  sequence += '[';
  sequence += DecimalText(row);
  sequence += ';';
  sequence += DecimalText(col);
  sequence += 'H';
  Write(CallerOutput.Current, sequence);
}

void NewLine() {
  if (!Session.LocalMode) {
    SendChar(13);
    SendChar(10);
  }
  if (Kit.SnoopOn || Session.LocalMode) {
    ConsoleWrite("\r\n", 2);
    if (Kit.StatusLineOn) KeepAboveStatus();
  }
}

void WriteRaw(const String& text) {
  if (Kit.SnoopOn) LocalEcho(text);
  if (Session.LocalMode) return;
  const uint8_t* rest = reinterpret_cast<const uint8_t*>(text.CStr());
  uint16_t left = static_cast<uint16_t>(text.Length());
  SecondWatch watch;  // started again whenever the driver takes a byte
  for (;;) {
    WatchCall();
    uint16_t taken = PortCall(kFossilWriteBlock, 0, left, rest);
    if (taken >= left) return;
    if (taken > 0) {
      rest += taken;
      left = static_cast<uint16_t>(left - taken);
      watch = SecondWatch();
      continue;
    }
    // The driver took nothing: wait for it, but not for ever.
    if (watch.Look() > kStallSecondChanges) Halt(kExitDriverGaveUp);
    KitIdle();
  }
}

}  // namespace doorkit
