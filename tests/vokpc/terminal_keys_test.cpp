// Terminal bytes to PC keys: every case must give the same keys whether the
// bytes come whole, one by one, or split at any offset.
#include "view/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds terminal byte sequences to TerminalKeyParser and compares the keys that come out, as
// character and scan code pairs, with a table. Parse cuts the bytes at given offsets and flushes
// at the end, and Show turns the keys into text, so one expected string serves for each way of
// cutting. The last test steps through the parser by hand to check what it holds back after a lone
// Esc.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<PcKey> keys;
};

// A key without a character, as the PC reports function keys, arrows and Alt combinations:
// character 00h and only the scan code, so F1 is 00/3B.
PcKey X(uint8_t scan) {
  return PcKey{0x00, scan};
}

const std::vector<KeyCase>& Cases() {
  // A hex escape takes in each hex digit that follows, so literals are split where "d", "a" or a
  // digit comes after Esc. In sequences with a modifier, the number is 1 plus Shift 1, Alt 2 and
  // Ctrl 4: "15;5~" is F5 with 5 - 1 = 4, Ctrl, hence scan code 62h.
  static const std::vector<KeyCase> cases = {
      {"F1 to F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
      {"F1 to F4 as CSI 11~ to 14~",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
      {"F5 to F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {X(0x3F), X(0x40), X(0x41), X(0x42), X(0x43), X(0x44)}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {X(0x3B), X(0x3F)}},
      {"modified function keys", "\x1b[1;2P\x1b[15;5~\x1b[21;3~", {X(0x54), X(0x62), X(0x71)}},
      {"Alt with letters",
       "\x1b"
       "d\x1b"
       "D\x1b"
       "a\x1bz\x1bq\x1bm",
       {X(0x20), X(0x20), X(0x1E), X(0x2C), X(0x10), X(0x32)}},
      {"Alt with digits",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {X(0x78), X(0x80), X(0x81)}},
      {"arrows", "\x1b[A\x1b[B\x1b[D\x1b[C\x1bOA", {X(0x48), X(0x50), X(0x4B), X(0x4D), X(0x48)}},
      {"Ctrl with arrows", "\x1b[1;5D\x1b[1;5C", {X(0x73), X(0x74)}},
      {"Home and End in every form",
       "\x1b[H\x1b[1~\x1b[7~\x1bOH\x1b[F\x1b[4~\x1b[8~",
       {X(0x47), X(0x47), X(0x47), X(0x47), X(0x4F), X(0x4F), X(0x4F)}},
      {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {X(0x49), X(0x51), X(0x52), X(0x53)}},
      {"Enter and Tab", "\r\t", {{0x0D, 0x1C}, {0x09, 0x0F}}},
      {"Backspace (7Fh) and Ctrl-Backspace (08h)", "\x7f\x08", {{0x08, 0x0E}, {0x7F, 0x0E}}},
      {"Ctrl-J is Ctrl-Enter", "\n", {{0x0A, 0x1C}}},
      {"Ctrl-Enter reported as CSI u", "\x1b[13;5u", {{0x0A, 0x1C}}},
      {"Ctrl-Enter reported by modifyOtherKeys", "\x1b[27;5;13~", {{0x0A, 0x1C}}},
      {"plain Enter as CSI u", "\x1b[13u", {{0x0D, 0x1C}}},
      {"Shift-Tab", "\x1b[Z", {X(0x0F)}},
      {"other keys with modifiers reported",
       "\x1b[97;5u\x1b[27;5;127~\x1b[100;3u\x1b[9;2u",
       {{0x01, 0x1E}, {0x7F, 0x0E}, X(0x20), X(0x0F)}},
      {"Alt with Backspace and Enter", "\x1b\x7f\x1b\r", {X(0x0E), X(0x1C)}},
      {"ESC [ at end of input is Alt-[", "\x1b[", {X(0x1A)}},
      {"printable characters",
       "aA1 /~",
       {{'a', 0x1E}, {'A', 0x1E}, {'1', 0x02}, {' ', 0x39}, {'/', 0x35}, {'~', 0x29}}},
      {"control letters", "\x01\x1a\x1d", {{0x01, 0x1E}, {0x1A, 0x2C}, {0x1D, 0x1B}}},
      {"Esc alone at end of input", "\x1b", {{0x1B, 0x01}}},
      {"Esc twice", "\x1b\x1b", {{0x1B, 0x01}, {0x1B, 0x01}}},
      {"UTF-8 letters as code page 437", "\xc3\xbc\xe2\x96\x91", {{0x81, 0x00}, {0xB0, 0x00}}},
      {"overlong forms and surrogates are no keys",
       "\xe0\x83\x87\xf0\x82\x96\x91\xed\xa0\x80x",
       {{'x', 0x2D}}},
      {"a broken character is dropped, the byte that broke it counts",
       "\xc3y\xe2\x96\r",
       {{'y', 0x15}, {0x0D, 0x1C}}},
      {"terminal reports are no keys", "\x1b[?1;2c\x1b[200~x", {{'x', 0x2D}}},
      {"a control byte breaks a sequence off", "\x1b[1\r", {{0x0D, 0x1C}}},
      {"overlong sequence dropped whole", "\x1b[" + std::string(100, '1') + "~x", {{'x', 0x2D}}},
      {"a stream of mixed keys",
       "ab\x1bOP\r\x1b[15~\x7f\x1b"
       "d",
       {{'a', 0x1E}, {'b', 0x30}, X(0x3B), {0x0D, 0x1C}, X(0x3F), {0x08, 0x0E}, X(0x20)}},
  };
  return cases;
}

// Gives a failure readable text such as "00/3B 0D/1C ". No keys give an empty string.
std::string Show(const std::vector<PcKey>& keys) {
  std::string s;
  char buf[16];
  for (const PcKey& k : keys) {
    snprintf(buf, sizeof buf, "%02X/%02X ", k.character, k.scan_code);
    s += buf;
  }
  return s;
}

// Cuts are offsets from the start of the bytes, ascending and no larger than their size; otherwise
// the unsigned length cut - from would wrap round. Each call uses a new parser, so nothing is left
// over from an earlier case.
std::vector<PcKey> Parse(const std::string& bytes, const std::vector<size_t>& cuts) {
  TerminalKeyParser parser;
  std::vector<PcKey> keys;
  size_t from = 0;
  for (size_t cut : cuts) {
    parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + from, cut - from, keys);
    from = cut;
  }
  parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + from, bytes.size() - from, keys);
  // Marks the end of input. Without it a trailing Esc, or Esc and "[", would stay pending and its
  // key would be missing.
  parser.Flush(keys);
  return keys;
}

TEST(TerminalKeys, WholeByteByByteAndSplitAtEachOffset) {
  for (const KeyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string want = Show(c.keys);
    EXPECT_EQ(Show(Parse(c.bytes, {})), want) << "whole";
    std::vector<size_t> every;
    // Starting at 1 avoids an empty first piece. Three bytes give the cuts 1 and 2, and Parse
    // feeds the third as the rest; a single byte gives no cuts at all.
    for (size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(Show(Parse(c.bytes, every)), want) << "byte by byte";
    for (size_t i = 1; i < c.bytes.size(); ++i) {
      EXPECT_EQ(Show(Parse(c.bytes, {i})), want) << "split at " << i;
    }
  }
}

TEST(TerminalKeys, PauseAfterEscMakesItTheEscKey) {
  TerminalKeyParser parser;
  std::vector<PcKey> keys;
  parser.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, keys);
  // Esc alone is undecided, as it may begin a longer sequence. The parser gives no key yet and
  // reports through Pending that it holds something.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(parser.Pending());
  // Takes the place of the pause. Without this call the "d" would complete Alt-D, 00/20; with it
  // the result is Esc, 1B/01, and then a plain "d", 64/20.
  parser.Flush(keys);
  parser.Feed(reinterpret_cast<const uint8_t*>("d"), 1, keys);
  EXPECT_EQ(Show(keys), Show({{0x1B, 0x01}, {'d', 0x20}}));
  EXPECT_FALSE(parser.Pending());
}

}  // namespace
