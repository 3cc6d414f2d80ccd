// Run-time support shared by every program: texts, the kit's number rule,
// program end through the chain of exit procedures, run-time I/O errors.
// Freestanding: builds for the host and for 16-bit real mode alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "memops.h"

// Length-prefixed text of code page 437 bytes with capacity N (N <= 255).
// Assigning or appending past N keeps the first N bytes. A NUL is kept
// behind the last byte so a text can be handed to DOS as an ASCIIZ name.
template <size_t N>
struct Text {
  static_assert(N >= 1 && N <= 255, "texts hold at most 255 bytes");
  static constexpr size_t kCapacity = N;

  uint8_t length = 0;
  char chars[N + 1] = {};

  constexpr Text() = default;
  Text(const char* s) { Assign(s); }  // NOLINT(google-explicit-constructor)
  template <size_t M>
  Text(const Text<M>& other) {  // NOLINT(google-explicit-constructor)
    Assign(other.chars, other.length);
  }
  Text(const Text& other) { Assign(other.chars, other.length); }

  Text& operator=(const Text& other) {
    if (this != &other) Assign(other.chars, other.length);
    return *this;
  }
  template <size_t M>
  Text& operator=(const Text<M>& other) {
    Assign(other.chars, other.length);
    return *this;
  }
  Text& operator=(const char* s) {
    Assign(s);
    return *this;
  }

  void Assign(const char* s) { Assign(s, TextLengthOf(s)); }
  void Assign(const char* s, size_t count) {
    if (count > N) count = N;
    MemMove(chars, s, count);
    length = static_cast<uint8_t>(count);
    chars[length] = 0;
  }

  void Append(const char* s, size_t count) {
    size_t room = N - length;
    if (count > room) count = room;
    MemMove(chars + length, s, count);
    length = static_cast<uint8_t>(length + count);
    chars[length] = 0;
  }
  void Append(const char* s) { Append(s, TextLengthOf(s)); }
  void Append(char c) { Append(&c, 1); }
  template <size_t M>
  void Append(const Text<M>& other) {
    Append(other.chars, other.length);
  }

  Text& operator+=(const char* s) {
    Append(s);
    return *this;
  }
  Text& operator+=(char c) {
    Append(c);
    return *this;
  }
  template <size_t M>
  Text& operator+=(const Text<M>& other) {
    Append(other);
    return *this;
  }

  void Clear() {
    length = 0;
    chars[0] = 0;
  }
  // Cuts the text to at most `count` bytes.
  void Truncate(size_t count) {
    if (count < length) {
      length = static_cast<uint8_t>(count);
      chars[length] = 0;
    }
  }
  // Removes `count` bytes from 0-based position `from`.
  void Erase(size_t from, size_t count) {
    if (from >= length) return;
    if (count > length - from) count = length - from;
    MemMove(chars + from, chars + from + count, length - from - count);
    length = static_cast<uint8_t>(length - count);
    chars[length] = 0;
  }

  size_t Length() const { return length; }
  bool Empty() const { return length == 0; }
  const char* CStr() const { return chars; }
  uint8_t At(size_t i) const { return static_cast<uint8_t>(chars[i]); }
  uint8_t Last() const { return length ? At(length - 1) : 0; }

  bool Equals(const char* s, size_t count) const {
    return count == length && MemCompare(chars, s, count) == 0;
  }
  bool operator==(const char* s) const { return Equals(s, TextLengthOf(s)); }
  template <size_t M>
  bool operator==(const Text<M>& other) const {
    return Equals(other.chars, other.length);
  }
  bool operator!=(const char* s) const { return !(*this == s); }
  template <size_t M>
  bool operator!=(const Text<M>& other) const {
    return !(*this == other);
  }
};

using String = Text<255>;

// Concatenation yields at most 255 bytes.
template <size_t A, size_t B>
String operator+(const Text<A>& a, const Text<B>& b) {
  String r(a);
  r.Append(b);
  return r;
}
template <size_t A>
String operator+(const Text<A>& a, const char* b) {
  String r(a);
  r.Append(b);
  return r;
}
template <size_t B>
String operator+(const char* a, const Text<B>& b) {
  String r(a);
  r.Append(b);
  return r;
}
template <size_t A>
String operator+(const Text<A>& a, char c) {
  String r(a);
  r.Append(c);
  return r;
}

// The kit's one number rule: leading blanks are skipped, then an optional
// "+" or "-", then decimal digits or "$" and hexadecimal digits. Any other
// character fails the conversion: `code` is its 1-based position and
// `value` is 0. An empty text (or one of blanks and a sign only) fails at
// the position behind its end. The value wraps in 32 bits; callers store
// it in their field's width without a range test.
struct NumberResult {
  int32_t value;
  uint16_t code;  // 0: converted
};
NumberResult ParseNumber(const char* s, size_t count);
template <size_t N>
NumberResult ParseNumber(const Text<N>& t) {
  return ParseNumber(t.chars, t.length);
}

// Decimal digits of a number, "-" in front of negative values.
String DecimalText(int32_t value);
// Decimal with at least `width` digits, leading zeros (for clock stamps).
String ZeroPadded(uint32_t value, uint8_t width);

// Program end. Exit procedures form a chain through `ExitProc`: a module
// that installs one remembers the previous value and puts it back when its
// procedure runs. `Halt` sets `ExitCode`, runs the chain newest first and
// ends the program. An exit procedure may call `Halt` again: that sets the
// exit code and the rest of the chain still runs.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
extern uint8_t ExitCode;
[[noreturn]] void Halt(uint8_t code);

// A file operation that failed where nothing checks it: a one-line report
// on the local screen, then `Halt` with the error number as exit code.
[[noreturn]] void RunError(uint16_t code);

// DOS and run-time error numbers.
enum : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kRunDiskReadError = 100,
  kRunDiskWriteError = 101,
  kRunFileNotOpen = 103,
};

// Each program defines its main procedure; the platform's start-up calls
// it and ends the program with Halt(0) when it returns.
void ProgramMain();
