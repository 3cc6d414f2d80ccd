// Code page 437 glyphs: every code visible, none a terminal control.
#include "text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Decodes one UTF-8 character; -1 when the bytes are not exactly one.
long DecodeOne(const std::string& s) {
  auto b = [&](size_t i) { return static_cast<long>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0)
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return -1;
}

TEST(Cp437, ControlCodesAreThePcGlyphs) {
  std::string shown;
  for (int code = 0x00; code < 0x20; ++code) shown += Cp437Utf8(static_cast<uint8_t>(code));
  shown += Cp437Utf8(0x7F);
  EXPECT_EQ(shown, " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂");
}

TEST(Cp437, EveryCodeIsOneVisibleCharacterAndMapsBack) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    std::string utf8 = Cp437Utf8(static_cast<uint8_t>(code));
    long cp = DecodeOne(utf8);
    ASSERT_GE(cp, 0x20);                    // no C0 control
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0);  // no DEL, no C1 control
    EXPECT_EQ(static_cast<char32_t>(cp), Cp437ToUnicode(static_cast<uint8_t>(code)));
    EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(cp)), code == 0 ? 0x20 : code);
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

// The upper half against the C library's own code page 437 table.
TEST(Cp437, UpperHalfAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int code = 0x80; code < 0x100; ++code) {
    char in = static_cast<char>(code);
    char out[8] = {};
    char* in_p = &in;
    char* out_p = out;
    size_t in_left = 1, out_left = sizeof out - 1;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1));
    EXPECT_STREQ(Cp437Utf8(static_cast<uint8_t>(code)), out) << std::hex << code;
  }
  iconv_close(cd);
}

}  // namespace
