// Strict UTF-8: every character and every invalid piece comes out the same
// whether the bytes arrive whole or split at any offset.
#include "text/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One piece read: its code point (-1 for an invalid piece) and length.
struct Piece {
  long code_point;
  int length;
  bool operator==(const Piece&) const = default;
};

// Lies outside the Unicode range, so an invalid piece can't be mistaken for a decoded character.
constexpr long kBad = -1;

// The piece lengths of a case add up to its byte count, since invalid bytes are reported and not
// skipped.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Piece> pieces;
};

// An invalid piece covers the bytes that still formed a possible start of a character. E2 96
// before "Y" is one piece of length 2, but 9F can't follow E0, so E0 9F BF gives three pieces of
// length 1. The literals can't hold a zero byte, because the string would end there. "a" stands in
// a literal of its own because a hex escape would take it in as another digit.
const DecodeCase kCases[] = {
    {"ascii and control codes", "A\x1B\x7F", {{'A', 1}, {0x1B, 1}, {0x7F, 1}}},
    {"the ends of the two-byte range", "\xC2\x80\xDF\xBF", {{0x80, 2}, {0x7FF, 2}}},
    {"the ends of the three-byte range", "\xE0\xA0\x80\xEF\xBF\xBF", {{0x800, 3}, {0xFFFF, 3}}},
    {"either side of the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {{0xD7FF, 3}, {0xE000, 3}}},
    {"the ends of the four-byte range",
     "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     {{0x10000, 4}, {0x10FFFF, 4}}},
    {"a box-drawing glyph", "\xE2\x96\x91", {{0x2591, 3}}},
    {"overlong two-byte forms", "\xC0\x80\xC1\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"overlong three-byte form", "\xE0\x9F\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"overlong four-byte form of a glyph",
     "\xF0\x82\x96\x91",
     {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"surrogates",
     "\xED\xA0\x80\xED\xBF\xBF",
     {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"bytes no form uses", "\xF5\xFE\xFF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"stray continuation bytes",
     "\x80\xBF"
     "a",
     {{kBad, 1}, {kBad, 1}, {'a', 1}}},
    {"sequences broken off by another byte",
     "\xE2\x96Y\xC3N\xF0\x9F\x98\xC3\xBC",
     {{kBad, 2}, {'Y', 1}, {kBad, 1}, {'N', 1}, {kBad, 3}, {0xFC, 2}}},
    {"a sequence cut by the end of the bytes", "x\xF0\x9F\x98", {{'x', 1}, {kBad, 3}}},
};

// Ignores the code point of an invalid result, so the tests compare only its length.
Piece PieceOf(const Utf8Char& c) {
  return Piece{c.valid ? static_cast<long>(c.code_point) : kBad, c.length};
}

// Reads the bytes as a stream that arrives in the given chunks; only at
// the end is it known that no more bytes come.
std::vector<Piece> Read(const std::string& bytes, const std::vector<size_t>& cuts) {
  std::vector<Piece> pieces;
  // Bytes that have arrived but are not yet decoded; an unfinished sequence stays here until the
  // next chunk joins it.
  std::string held;
  size_t from = 0;
  // The cuts must rise and stay below the size: `end - from` would wrap on a falling cut, and a
  // cut at the size would set `ended` too early.
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    held += bytes.substr(from, end - from);
    from = end;
    bool ended = end == bytes.size();
    while (!held.empty()) {
      Utf8Char c = Utf8Decode(reinterpret_cast<const uint8_t*>(held.data()), held.size(), ended);
      // Length 0 means that the decoder needs more bytes, so the loop must leave for the next
      // chunk or it would never end.
      if (c.length == 0) break;
      // Checked before the erase, which would quietly stop at the end of `held` and hide the wrong
      // length. The negative lengths here and below match no expected piece, so either failure
      // shows up in the comparison.
      if (c.length > held.size()) return {{kBad, -1}};  // read past what it was given
      pieces.push_back(PieceOf(c));
      held.erase(0, c.length);
    }
  }
  if (!held.empty()) pieces.push_back({kBad, -2});  // left unread at the end
  return pieces;
}

TEST(Utf8Decoder, WholeAndSplitAtEveryOffset) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.bytes, {}), c.pieces) << "whole";
    std::vector<size_t> every;
    // Starts at 1 because a cut at 0 would only add an empty chunk; Read adds the final end
    // itself.
    for (size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(Read(c.bytes, every), c.pieces) << "byte by byte";
    for (size_t i = 1; i < c.bytes.size(); ++i) {
      EXPECT_EQ(Read(c.bytes, {i}), c.pieces) << "split at " << i;
    }
  }
}

TEST(Utf8Decoder, AStartedSequenceWaitsForMoreUntilTheEnd) {
  for (const std::string& cut : {std::string("\xC3"), std::string("\xE2\x96"),
                                 std::string("\xF0\x9F\x98"), std::string("\xF4\x8F")}) {
    SCOPED_TRACE(cut.size());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(cut.data());
    // The same bytes are decoded twice and only the end flag differs: F0 9F 98 first gives length
    // 0, then one invalid piece of length 3.
    EXPECT_EQ(Utf8Decode(b, cut.size(), false).length, 0);
    EXPECT_EQ(PieceOf(Utf8Decode(b, cut.size(), true)),
              (Piece{kBad, static_cast<int>(cut.size())}));
  }
  // Empty input gives length 0 even at the end, so here 0 doesn't mean that more bytes will come.
  EXPECT_EQ(Utf8Decode(nullptr, 0, true).length, 0);
}

// Every scalar value encoded by the book comes back as itself.
TEST(Utf8Decoder, EveryScalarValueRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and have no valid UTF-8 form; the table above expects them
    // to be refused.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    uint8_t b[4];
    int n;
    if (cp < 0x80) {
      b[0] = static_cast<uint8_t>(cp);
      n = 1;
    } else if (cp < 0x800) {
      b[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
      b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      // The shifts bind tighter than & and |. For U+2591, cp >> 12 is 2 and gives E2, the middle
      // six bits 0x16 give 96, and the low six bits 0x11 give 91.
      b[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
      b[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
      b[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      n = 4;
    }
    // The end flag is false, so a complete character must come out at once without waiting for a
    // further byte.
    Utf8Char c = Utf8Decode(b, static_cast<size_t>(n), false);
    // ASSERT stops at the first failure; EXPECT could print a message for each of more than a
    // million values.
    ASSERT_TRUE(c.valid && c.code_point == cp && c.length == n) << std::hex << static_cast<unsigned long>(cp);
  }
}

}  // namespace
