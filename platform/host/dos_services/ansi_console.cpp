// An ANSI.SYS-like interpreter on the console: ESC [ parameters final.
// Known finals: m (colours), A B C D (cursor moves, stopped at the screen's
// edges), H f (position), J (2J clears and homes), K (clear to end of line),
// s u (save, restore). Others, and private forms such as ESC [ = 7 h, are
// taken out of the stream and ignored.
#include "dos_services/ansi_console.h"

#include <stdint.h>

#include "console.h"
#include "machine.h"
#include "text_codes.h"

namespace {

enum class State { kText, kEscape, kSequence };

constexpr int kMaxParameters = 32;
constexpr int kMaxSequenceBytes = 64;  // longer: dropped as garbage
constexpr uint16_t kParameterLimit = 9999;
constexpr int kTabWidth = 8;

struct Sgr {
  uint8_t fore = kLightGrey;  // 0-7, PC numbers
  uint8_t back = kBlack;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool conceal = false;
};

State g_state = State::kText;
uint16_t g_params[kMaxParameters];
int g_param_count = 0;
bool g_private = false;  // "=", "?", ">" or "<" seen: not ours
int g_sequence_bytes = 0;
Sgr g_sgr;
uint8_t g_saved_col = 1;
uint8_t g_saved_row = 1;

uint8_t AttributeOf(const Sgr& s) {
  uint8_t fore = s.fore;
  uint8_t back = s.back;
  if (s.reverse) {
    fore = s.back;
    back = s.fore;
  }
  uint8_t attribute = static_cast<uint8_t>((back << 4) | fore);
  if (s.conceal) {
    attribute = static_cast<uint8_t>((back << 4) | back);
  } else if (s.bold) {
    attribute |= 0x08;
  }
  if (s.blink) attribute |= kAttributeBlink;
  return attribute;
}

uint16_t Param(int i, uint16_t absent) {
  return (i < g_param_count && g_params[i] != 0) ? g_params[i] : absent;
}

uint8_t Clamp(int value, int low, int high) {
  if (value < low) return static_cast<uint8_t>(low);
  if (value > high) return static_cast<uint8_t>(high);
  return static_cast<uint8_t>(value);
}

void SelectGraphicRendition() {
  int count = g_param_count == 0 ? 1 : g_param_count;  // ESC [ m is ESC [ 0 m
  for (int i = 0; i < count; i++) {
    uint16_t v = i < g_param_count ? g_params[i] : 0;
    if (v == 0) {
      g_sgr = Sgr();
    } else if (v == 1) {
      g_sgr.bold = true;
    } else if (v == 5) {
      g_sgr.blink = true;
    } else if (v == 7) {
      g_sgr.reverse = true;
    } else if (v == 8) {
      g_sgr.conceal = true;
    } else if (v >= 30 && v <= 37) {
      g_sgr.fore = kAnsiToPcColor[v - 30];
    } else if (v >= 40 && v <= 47) {
      g_sgr.back = kAnsiToPcColor[v - 40];
    }
  }
  ConsoleSetAttribute(AttributeOf(g_sgr));
}

void Perform(char final) {
  int col = ConsoleWhereX();
  int row = ConsoleWhereY();
  int n = Param(0, 1);
  switch (final) {
    case 'm':
      SelectGraphicRendition();
      break;
    case 'A':
      ConsoleGotoXY(static_cast<uint8_t>(col), Clamp(row - n, 1, kScreenRows));
      break;
    case 'B':
      ConsoleGotoXY(static_cast<uint8_t>(col), Clamp(row + n, 1, kScreenRows));
      break;
    case 'C':
      ConsoleGotoXY(Clamp(col + n, 1, kScreenColumns), static_cast<uint8_t>(row));
      break;
    case 'D':
      ConsoleGotoXY(Clamp(col - n, 1, kScreenColumns), static_cast<uint8_t>(row));
      break;
    case 'H':
    case 'f':
      ConsoleGotoXY(Clamp(Param(1, 1), 1, kScreenColumns), Clamp(Param(0, 1), 1, kScreenRows));
      break;
    case 'J':
      if (Param(0, 0) == 2) ConsoleClearScreen();
      break;
    case 'K':
      ConsoleClearToEol();
      break;
    case 's':
      g_saved_col = static_cast<uint8_t>(col);
      g_saved_row = static_cast<uint8_t>(row);
      break;
    case 'u':
      ConsoleGotoXY(g_saved_col, g_saved_row);
      break;
    default:
      break;
  }
}

void StartSequence() {
  g_state = State::kSequence;
  g_param_count = 0;
  g_private = false;
  g_sequence_bytes = 0;
}

void WriteText(const char* bytes, size_t count) {
  size_t start = 0;
  for (size_t i = 0; i < count; i++) {
    if (bytes[i] != '\t') continue;
    // DOS's console device expands a tab to the next multiple of eight.
    ConsoleWrite(bytes + start, i - start);
    int blanks = kTabWidth - (ConsoleWhereX() - 1) % kTabWidth;
    for (int b = 0; b < blanks; b++) ConsoleWriteChar(' ');
    start = i + 1;
  }
  ConsoleWrite(bytes + start, count - start);
}

enum class Step { kGoOn, kDone, kAbort };

// One byte inside ESC [ ... . A byte that cannot be part of a sequence
// (a control code) ends it unperformed and stays in the stream as text.
Step SequenceByte(char c) {
  if (++g_sequence_bytes > kMaxSequenceBytes) return Step::kDone;  // garbage: dropped
  if (c >= '0' && c <= '9') {
    if (g_param_count == 0) g_params[g_param_count++] = 0;
    if (g_param_count <= kMaxParameters) {
      uint16_t& p = g_params[g_param_count - 1];
      p = static_cast<uint16_t>(p * 10 + (c - '0'));
      if (p > kParameterLimit) p = kParameterLimit;
    }
    return Step::kGoOn;
  }
  if (c == ';') {
    if (g_param_count == 0) g_params[g_param_count++] = 0;  // ";" first: parameter 1 is 0
    if (g_param_count < kMaxParameters) g_params[g_param_count] = 0;
    if (g_param_count <= kMaxParameters) g_param_count++;
    return Step::kGoOn;
  }
  if (c == '=' || c == '?' || c == '>' || c == '<') {
    g_private = true;
    return Step::kGoOn;
  }
  if (c >= 0x20 && c <= 0x2F) return Step::kGoOn;  // intermediate bytes
  if (c >= 0x40 && c <= 0x7E) {
    if (g_param_count > kMaxParameters) g_param_count = kMaxParameters;
    if (!g_private) Perform(c);
    return Step::kDone;
  }
  return Step::kAbort;
}

}  // namespace

void AnsiConsoleReset() {
  g_state = State::kText;
  uint8_t attribute = ConsoleAttribute();
  g_sgr = Sgr();
  g_sgr.fore = attribute & 0x07;
  g_sgr.bold = (attribute & 0x08) != 0;
  g_sgr.back = (attribute >> 4) & 0x07;
  g_sgr.blink = (attribute & kAttributeBlink) != 0;
  g_saved_col = 1;
  g_saved_row = 1;
}

void AnsiConsoleFeed(const char* bytes, size_t count) {
  size_t run = 0;  // start of plain text not yet written
  for (size_t i = 0; i < count; i++) {
    char c = bytes[i];
    if (g_state == State::kSequence) {
      Step step = SequenceByte(c);
      if (step == Step::kGoOn) {
        run = i + 1;
        continue;
      }
      g_state = State::kText;
      run = i + 1;
      if (step == Step::kDone) continue;
      run = i;  // the byte is text (or starts the next escape)
    } else if (g_state == State::kEscape) {
      if (c == '[') {
        StartSequence();
        run = i + 1;
        continue;
      }
      // Not a sequence: the escape shows as its glyph, the byte as text.
      ConsoleWriteChar(static_cast<char>(kEsc));
      g_state = State::kText;
      run = i;
    }
    if (c == kEsc) {
      WriteText(bytes + run, i - run);
      g_state = State::kEscape;
      run = i + 1;
    }
  }
  if (g_state == State::kText) WriteText(bytes + run, count - run);
}
