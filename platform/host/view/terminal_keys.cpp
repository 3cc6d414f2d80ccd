// Terminal key sequences (xterm, tmux, the Linux console) to PC keys.
#include "view/terminal_keys.h"

#include <stdio.h>

#include "text/cp437.h"
#include "text/utf8_decoder.h"
#include "text_codes.h"

namespace {

constexpr PcKey kEscKey = {kEsc, 0x01};

// Scan codes of the US keyboard for printable ASCII, 20h-7Eh.
constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The scan code of a printable ASCII character on the PC's US keyboard
// (0 when none).
uint8_t PcScanCodeOf(uint8_t character) {
  if (character < 0x20 || character > 0x7E) return 0;
  return kPrintableScan[character - 0x20];
}

// Modifier bits of xterm's parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

PcKey Extended(uint8_t scan) {
  return PcKey{0x00, scan};
}

// Bytes that are keys of their own on the PC, not the letter's control
// code: Backspace and Ctrl-Backspace swap (terminals send 7Fh for the one,
// 08h for the other), Ctrl-J is Ctrl-Enter.
struct SpecialByte {
  uint8_t byte;
  PcKey key;
};
constexpr SpecialByte kSpecialBytes[] = {
    {0x00, {0x00, 0x03}},  // Ctrl-@ (Ctrl-2)
    {0x08, {0x7F, 0x0E}},  // Ctrl-Backspace
    {0x09, {0x09, 0x0F}},  // Tab
    {0x0A, {0x0A, 0x1C}},  // Ctrl-J: Ctrl-Enter
    {0x0D, {0x0D, 0x1C}},  // Enter
    {0x1C, {0x1C, 0x2B}},  // Ctrl-backslash
    {0x1D, {0x1D, 0x1B}},  // Ctrl-]
    {0x1E, {0x1E, 0x07}},  // Ctrl-^ (Ctrl-6)
    {0x1F, {0x1F, 0x0C}},  // Ctrl-_ (Ctrl-minus)
    {0x7F, {0x08, 0x0E}},  // Backspace
};

// A byte as it comes from the terminal without modifiers reported.
bool PlainKey(uint8_t byte, PcKey& key) {
  for (const SpecialByte& special : kSpecialBytes) {
    if (special.byte == byte) {
      key = special.key;
      return true;
    }
  }
  if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl-A to Ctrl-Z
    key = PcKey{byte, PcScanCodeOf(static_cast<uint8_t>('a' + byte - 1))};
    return true;
  }
  if (byte >= 0x20 && byte <= 0x7E) {
    key = PcKey{byte, PcScanCodeOf(byte)};
    return true;
  }
  return false;
}

// Alt with a printable key: 0 and the key's scan code (Alt-1 to Alt-0, Alt
// with minus and equals have their own codes).
bool AltKey(uint8_t c, PcKey& key) {
  if (c >= '1' && c <= '9') {
    key = Extended(static_cast<uint8_t>(0x78 + c - '1'));
  } else if (c == '0') {
    key = Extended(0x81);
  } else if (c == '-' || c == '_') {
    key = Extended(0x82);
  } else if (c == '=' || c == '+') {
    key = Extended(0x83);
  } else if (c > 0x20 && c <= 0x7E) {
    key = Extended(PcScanCodeOf(c));
  } else {
    return false;
  }
  return true;
}

// The keys of the grey block and the arrows: normal, Ctrl and Alt forms.
struct NavKey {
  uint8_t normal, ctrl, alt;
};
constexpr NavKey kUp = {0x48, 0x8D, 0x98};
constexpr NavKey kDown = {0x50, 0x91, 0xA0};
constexpr NavKey kRight = {0x4D, 0x74, 0x9D};
constexpr NavKey kLeft = {0x4B, 0x73, 0x9B};
constexpr NavKey kHome = {0x47, 0x77, 0x97};
constexpr NavKey kEnd = {0x4F, 0x75, 0x9F};
constexpr NavKey kPgUp = {0x49, 0x84, 0x99};
constexpr NavKey kPgDn = {0x51, 0x76, 0xA1};
constexpr NavKey kIns = {0x52, 0x92, 0xA2};
constexpr NavKey kDel = {0x53, 0x93, 0xA3};

PcKey Nav(const NavKey& nav, int modifiers) {
  if (modifiers & kCtrl) return Extended(nav.ctrl);
  if (modifiers & kAlt) return Extended(nav.alt);
  return Extended(nav.normal);
}

// Function key n (1-12) with modifiers.
PcKey Function(int n, int modifiers) {
  if (n >= 11) {
    int base = n == 11 ? 0x85 : 0x86;
    if (modifiers & kAlt) return Extended(static_cast<uint8_t>(base + 6));
    if (modifiers & kCtrl) return Extended(static_cast<uint8_t>(base + 4));
    if (modifiers & kShift) return Extended(static_cast<uint8_t>(base + 2));
    return Extended(static_cast<uint8_t>(base));
  }
  int base = 0x3B;
  if (modifiers & kAlt) {
    base = 0x68;
  } else if (modifiers & kCtrl) {
    base = 0x5E;
  } else if (modifiers & kShift) {
    base = 0x54;
  }
  return Extended(static_cast<uint8_t>(base + n - 1));
}

// A key reported with its modifiers (CSI u, or xterm's modifyOtherKeys
// CSI 27;m;k~): `code` is the Unicode value of the unmodified key.
bool ModifiedKey(int code, int modifiers, PcKey& key) {
  bool ctrl = modifiers & kCtrl, alt = modifiers & kAlt, shift = modifiers & kShift;
  switch (code) {
    case 13:
      key = ctrl ? PcKey{0x0A, 0x1C} : alt ? Extended(0x1C) : PcKey{0x0D, 0x1C};
      return true;
    case 9:
      key = shift  ? Extended(0x0F)
            : ctrl ? Extended(0x94)
            : alt  ? Extended(0xA5)
                   : PcKey{0x09, 0x0F};
      return true;
    case 8:
    case 127:
      key = ctrl ? PcKey{0x7F, 0x0E} : alt ? Extended(0x0E) : PcKey{0x08, 0x0E};
      return true;
    case 27:
      key = alt ? Extended(0x01) : kEscKey;
      return true;
    default:
      break;
  }
  if (code < 0x20 || code > 0x7E) return false;
  uint8_t c = static_cast<uint8_t>(code);
  if (alt) return AltKey(c, key);
  if (ctrl && IsLetter(c)) {
    key = PcKey{static_cast<uint8_t>(c & 0x1F), PcScanCodeOf(c)};
    return true;
  }
  if (ctrl && c == '2') {
    key = Extended(0x03);
    return true;
  }
  if (shift && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  return PlainKey(c, key);
}

// Parameters of a control sequence: numbers separated by ';' (a missing
// one is 0). False for private forms (starting with '<', '=', '>', '?').
bool ParseParameters(const std::string& body, int* params, int& count) {
  count = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) return false;
  int value = 0;
  bool any = false;
  for (char ch : body) {
    if (ch >= '0' && ch <= '9') {
      if (value < 100000) value = value * 10 + (ch - '0');
      any = true;
    } else if (ch == ';' || ch == ':') {
      if (count < 4) params[count++] = value;
      value = 0;
      any = true;
    } else {
      return false;  // intermediate bytes: no key of ours
    }
  }
  if (any && count < 4) params[count++] = value;
  return true;
}

// What a sequence names: a key of the grey block, or function key n.
struct NamedKey {
  const NavKey* nav;
  int function;
};

PcKey Resolve(const NamedKey& named, int modifiers) {
  return named.nav ? Nav(*named.nav, modifiers) : Function(named.function, modifiers);
}

// Final bytes of CSI and SS3 sequences.
struct FinalKey {
  uint8_t final;
  NamedKey key;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', {&kUp, 0}},    {'B', {&kDown, 0}},  {'C', {&kRight, 0}}, {'D', {&kLeft, 0}},
    {'H', {&kHome, 0}},  {'F', {&kEnd, 0}},   {'P', {nullptr, 1}}, {'Q', {nullptr, 2}},
    {'R', {nullptr, 3}}, {'S', {nullptr, 4}},
};

// The numbers of CSI n ~ sequences (VT220 and xterm).
struct TildeKey {
  int number;
  NamedKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, {&kHome, 0}},   {2, {&kIns, 0}},     {3, {&kDel, 0}},     {4, {&kEnd, 0}},
    {5, {&kPgUp, 0}},   {6, {&kPgDn, 0}},    {7, {&kHome, 0}},    {8, {&kEnd, 0}},
    {11, {nullptr, 1}}, {12, {nullptr, 2}},  {13, {nullptr, 3}},  {14, {nullptr, 4}},
    {15, {nullptr, 5}}, {17, {nullptr, 6}},  {18, {nullptr, 7}},  {19, {nullptr, 8}},
    {20, {nullptr, 9}}, {21, {nullptr, 10}}, {23, {nullptr, 11}}, {24, {nullptr, 12}},
};

bool FinalByteKey(uint8_t final, int modifiers, PcKey& key) {
  for (const FinalKey& entry : kFinalKeys) {
    if (entry.final == final) {
      key = Resolve(entry.key, modifiers);
      return true;
    }
  }
  return false;
}

// A complete CSI sequence: `body` holds the bytes between "ESC [" and the
// final byte.
bool CsiKey(const std::string& body, uint8_t final, PcKey& key) {
  if (body.size() == 1 && body[0] == '[') {  // Linux console: ESC [ [ A-E
    if (final < 'A' || final > 'E') return false;
    key = Function(final - 'A' + 1, 0);
    return true;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(body, params, count)) return false;
  int modifiers = count >= 2 && params[1] > 0 ? params[1] - 1 : 0;
  if (final == 'Z') {  // Shift-Tab
    key = Extended(0x0F);
    return true;
  }
  if (final == 'u') return count >= 1 && ModifiedKey(params[0], modifiers, key);
  if (final != '~') return FinalByteKey(final, modifiers, key);
  // modifyOtherKeys: CSI 27 ; modifiers ; code ~
  if (params[0] == 27) return count >= 3 && ModifiedKey(params[2], modifiers, key);
  for (const TildeKey& entry : kTildeKeys) {
    if (entry.number == params[0]) {
      key = Resolve(entry.key, modifiers);
      return true;
    }
  }
  return false;
}

// ESC O x: the keypad's application forms.
bool Ss3Key(uint8_t final, PcKey& key) {
  if (final == 'M') {  // keypad Enter
    key = PcKey{0x0D, 0x1C};
    return true;
  }
  return FinalByteKey(final, 0, key);
}

// A byte from 80h up: the start of a UTF-8 character (true), or a byte
// that cannot begin one.
bool StartsUtf8(uint8_t byte) {
  return Utf8Decode(&byte, 1, false).length == 0;
}

// Longest control sequence kept; anything longer is noise and dropped.
constexpr size_t kMaxSequence = 32;

}  // namespace

void TerminalKeyParser::Feed(const uint8_t* bytes, size_t count, std::vector<PcKey>& keys) {
  for (size_t i = 0; i < count; ++i) Take(bytes[i], keys);
}

void TerminalKeyParser::Take(uint8_t byte, std::vector<PcKey>& keys) {
  PcKey key;
  if (pending_.empty()) {
    if (byte == kEsc || (byte >= 0x80 && StartsUtf8(byte))) {
      pending_.push_back(static_cast<char>(byte));
    } else if (PlainKey(byte, key)) {
      keys.push_back(key);
    }
    return;
  }
  uint8_t lead = static_cast<uint8_t>(pending_[0]);
  if (lead != kEsc) {  // inside a UTF-8 character
    pending_.push_back(static_cast<char>(byte));
    Utf8Char read =
        Utf8Decode(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size(), false);
    if (read.length == 0) return;
    // An invalid piece is dropped; the byte that broke a sequence off, left
    // after it, counts on its own.
    std::string rest = pending_.substr(read.length);
    pending_.clear();
    if (read.valid) {
      int code = UnicodeToCp437(read.code_point);
      // Scan code 0, as the PC gives for characters typed as Alt+number.
      if (code > 0x7F) keys.push_back(PcKey{static_cast<uint8_t>(code), 0x00});
    }
    for (char left : rest) Take(static_cast<uint8_t>(left), keys);
    return;
  }
  if (pending_.size() == 1) {  // ESC and one more byte
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    if (byte == kEsc) {
      keys.push_back(kEscKey);  // the first was the Esc key itself
      return;
    }
    pending_.clear();
    if (byte == 0x7F || byte == 0x08) {
      keys.push_back(Extended(0x0E));  // Alt-Backspace
    } else if (byte == 0x0D) {
      keys.push_back(Extended(0x1C));  // Alt-Enter
    } else if (AltKey(byte, key)) {
      keys.push_back(key);
    } else {
      keys.push_back(kEscKey);
      Take(byte, keys);
    }
    return;
  }
  bool ss3 = pending_[1] == 'O';
  if (ss3) {
    if (byte >= 0x30 && byte <= 0x3F && pending_.size() < kMaxSequence) {
      pending_.push_back(static_cast<char>(byte));  // modifier digits
      return;
    }
    pending_.clear();
    if (byte >= 0x40 && byte <= 0x7E) {
      if (Ss3Key(byte, key)) keys.push_back(key);
    } else {
      Take(byte, keys);
    }
    return;
  }
  // CSI: parameters and intermediates, then a final byte.
  if (byte == '[' && pending_.size() == 2) {  // the Linux console's ESC [ [ x
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  bool linux_function = pending_.size() == 3 && pending_[2] == '[';
  if (!linux_function && byte >= 0x20 && byte <= 0x3F) {
    if (pending_.size() < kMaxSequence) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      pending_.assign("\x1b[\x7f", 3);  // too long: swallow up to its end
    }
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    std::string body = pending_.substr(2);
    pending_.clear();
    if (body.find('\x7f') == std::string::npos && CsiKey(body, byte, key)) keys.push_back(key);
    return;
  }
  // A control byte breaks the sequence off; the byte counts on its own.
  pending_.clear();
  Take(byte, keys);
}

void TerminalKeyParser::Flush(std::vector<PcKey>& keys) {
  if (pending_.size() == 1 && pending_[0] == '\x1b') {
    keys.push_back(kEscKey);
  } else if (pending_.size() == 2 && pending_[0] == '\x1b') {
    PcKey key;
    if (AltKey(static_cast<uint8_t>(pending_[1]), key)) keys.push_back(key);  // Alt-[ or Alt-O
  }
  pending_.clear();
}

std::string PcKeyName(PcKey key) {
  static const struct {
    uint8_t scan;
    const char* name;
  } kExtendedNames[] = {
      {0x01, "Alt-Esc"},    {0x03, "Ctrl-2"},     {0x0E, "Alt-Backspace"},
      {0x0F, "Shift-Tab"},  {0x1C, "Alt-Enter"},  {0x47, "Home"},
      {0x48, "Up"},         {0x49, "PgUp"},       {0x4B, "Left"},
      {0x4D, "Right"},      {0x4F, "End"},        {0x50, "Down"},
      {0x51, "PgDn"},       {0x52, "Ins"},        {0x53, "Del"},
      {0x73, "Ctrl-Left"},  {0x74, "Ctrl-Right"}, {0x75, "Ctrl-End"},
      {0x76, "Ctrl-PgDn"},  {0x77, "Ctrl-Home"},  {0x82, "Alt-Minus"},
      {0x83, "Alt-Equals"}, {0x84, "Ctrl-PgUp"},  {0x85, "F11"},
      {0x86, "F12"},        {0x8D, "Ctrl-Up"},    {0x91, "Ctrl-Down"},
      {0x92, "Ctrl-Ins"},   {0x93, "Ctrl-Del"},   {0x94, "Ctrl-Tab"},
      {0x97, "Alt-Home"},   {0x98, "Alt-Up"},     {0x99, "Alt-PgUp"},
      {0x9B, "Alt-Left"},   {0x9D, "Alt-Right"},  {0x9F, "Alt-End"},
      {0xA0, "Alt-Down"},   {0xA1, "Alt-PgDn"},   {0xA2, "Alt-Ins"},
      {0xA3, "Alt-Del"},    {0xA5, "Alt-Tab"},
  };
  char text[32];
  uint8_t scan = key.scan_code;
  if (key.character == 0x00 || (key.character == 0xE0 && scan != 0)) {
    if (scan >= 0x3B && scan <= 0x44) {
      snprintf(text, sizeof text, "F%d", scan - 0x3A);
    } else if (scan >= 0x54 && scan <= 0x71) {
      static const char* const kPrefix[3] = {"Shift", "Ctrl", "Alt"};
      int group = (scan - 0x54) / 10;
      snprintf(text, sizeof text, "%s-F%d", kPrefix[group], (scan - 0x54) % 10 + 1);
    } else if (scan >= 0x78 && scan <= 0x81) {
      snprintf(text, sizeof text, "Alt-%d", (scan - 0x78 + 1) % 10);
    } else {
      for (const auto& entry : kExtendedNames) {
        if (entry.scan == scan) return entry.name;
      }
      // Alt with a letter or punctuation key: name it by its key.
      for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[];'`\\,./"; *c != 0; ++c) {
        if (PcScanCodeOf(static_cast<uint8_t>(*c)) == scan) {
          snprintf(text, sizeof text, "Alt-%c", *c);
          return text;
        }
      }
      snprintf(text, sizeof text, "extended %02X", scan);
    }
    return text;
  }
  switch (key.character) {
    case 0x08:
      return "Backspace";
    case 0x09:
      return "Tab";
    case 0x0A:
      return "Ctrl-Enter";
    case 0x0D:
      return "Enter";
    case 0x1B:
      return "Esc";
    case 0x20:
      return "Space";
    case 0x7F:
      return "Ctrl-Backspace";
    default:
      break;
  }
  if (key.character < 0x20) {
    static const char kControlNames[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
    snprintf(text, sizeof text, "Ctrl-%c", kControlNames[key.character]);
    return text;
  }
  return Cp437Utf8(key.character);
}
