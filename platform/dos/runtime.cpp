// Run-time support of a DOS program: the number rule, number texts,
// program end through the exit chain, run-time errors, and the start of
// the program from start.S.
#include "runtime.h"

#include "console.h"
#include "dos_core.h"

ExitProcedure ExitProc = nullptr;
uint8_t ExitCode = 0;

NumberResult ParseNumber(const char* s, size_t count) {
  size_t i = 0;
  while (i < count && s[i] == ' ') ++i;
  bool negative = false;
  if (i < count && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (i < count && s[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing left to convert: fails behind the end.
  if (i >= count) return {0, static_cast<uint16_t>(count + 1)};
  uint32_t value = 0;
  for (; i < count; ++i) {
    char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return {0, static_cast<uint16_t>(i + 1)};
    }
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return {static_cast<int32_t>(value), 0};
}

namespace {

void AppendDigits(String& text, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text.Append(digits[--n]);
}

}  // namespace

String DecimalText(int32_t value) {
  String text;
  if (value < 0) text.Append('-');
  AppendDigits(text, value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
  return text;
}

String ZeroPadded(uint32_t value, uint8_t width) {
  String digits;
  AppendDigits(digits, value);
  String text;
  for (size_t i = digits.Length(); i < width; ++i) text.Append('0');
  text.Append(digits);
  return text;
}

void DosTerminate(uint8_t code) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  DosCall(r);
  for (;;) {
  }
}

// An exit procedure that calls Halt lands here again: the remaining chain
// runs from this inner call and the outer frames never resume.
void Halt(uint8_t code) {
  ExitCode = code;
  while (ExitProc) {
    ExitProcedure next = ExitProc;
    ExitProc = nullptr;
    next();
  }
  DosTerminate(ExitCode);
}

// As a DOS Pascal program reports it: the number and the address of the
// call, its segment counted from the program's start (it has one segment).
void RunError(uint16_t code) {
  uint16_t at = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  String report = "Runtime error " + DecimalText(code) + " at 0000:";
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) report.Append(kHex[(at >> shift) & 0xF]);
  report.Append('.');
  ConsoleWriteLine(report.CStr());
  Halt(static_cast<uint8_t>(code));
}

extern "C" [[noreturn]] void DosProgramStart() {
  ProgramMain();
  Halt(0);
}
