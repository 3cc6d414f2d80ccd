// The host's ANSI driver: sequences act on the console, everything else is
// written. Every case runs whole, one byte at a time, and split at every
// offset: a sequence cut across writes must come out the same.
#include "dos_services/ansi_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "screen_probe.h"
#include "test_controls.h"

namespace {

// Columns and rows count from 1, column first. The sequences name the row first: [10;5H is the
// cell {5, 10}.
struct Cell {
  int col, row;
  char ch;
  uint8_t attr;
};

// The cells list only the places worth checking; the cursor and the attribute are those left after
// the whole input.
struct AnsiCase {
  const char* what;
  std::string input;
  std::vector<Cell> cells;
  int cursor_col, cursor_row;
  uint8_t attribute_after;
};

// The order counts: clearing paints the cells with the attribute just set, and the reset comes
// last because the driver takes its colours from the console at that moment.
void Boot() {
  HostUseAnonymousImage();
  ConsoleSetAttribute(0x07);
  ConsoleClearScreen();
  AnsiConsoleReset();
}

// What a run leaves behind, kept as a copy because the next run starts by clearing the screen.
struct Outcome {
  std::string screen;
  int col, row;
  uint8_t attribute;
};

// Each run boots afresh, so runs with different cuts start from the same state and can be
// compared.
Outcome RunPieces(const std::vector<std::string>& pieces) {
  Boot();
  for (const std::string& p : pieces) AnsiConsoleFeed(p.data(), p.size());
  return Outcome{Screen(), CursorCol(), CursorRow(), ConsoleAttribute()};
}

const std::string E = "\x1b";

TEST(AnsiConsoleTest, SequencesActOnTheScreenHoweverTheyAreCut) {
  // The attribute byte holds the foreground in the low four bits, the background in the next three
  // and blink in the top one. So [1;5;31;44m gives 0x80 + 0x10 + 0x08 + 0x04 = 0x9C. Reverse swaps
  // the colours but leaves bold on the foreground: [1;7;36m gives 0x38. Concealed text takes the
  // background's colour, so blue on blue is 0x11.
  const AnsiCase cases[] = {
      {"colours map to PC numbers, bold brightens",
       E + "[31mR" + E + "[32mG" + E + "[34mB" + E + "[1;33mY" + E + "[0mN",
       {{1, 1, 'R', 0x04},
        {2, 1, 'G', 0x02},
        {3, 1, 'B', 0x01},
        {4, 1, 'Y', 0x0E},
        {5, 1, 'N', 0x07}},
       6,
       1,
       0x07},
      {"blink, background, bold after the colour",
       E + "[1;5;31;44mA" + E + "[0;37;1mB" + E + "[mC",
       {{1, 1, 'A', 0x9C}, {2, 1, 'B', 0x0F}, {3, 1, 'C', 0x07}},
       4,
       1,
       0x07},
      {"reverse and concealed",
       E + "[7;32mA" + E + "[0;8;33;44mB" + E + "[0;1;7;36mC",
       {{1, 1, 'A', 0x20}, {2, 1, 'B', 0x11}, {3, 1, 'C', 0x38}},
       4,
       1,
       0x38},
      {"positions; zero and missing numbers are 1",
       E + "[10;5Hx" + E + "[Hy" + E + "[7fz" + E + "[0;0Hw" + E + "[;12Hv",
       {{5, 10, 'x', 7}, {1, 1, 'w', 7}, {1, 7, 'z', 7}, {12, 1, 'v', 7}},
       13,
       1,
       0x07},
      {"moves stop at the screen's edges",
       E + "[5;5H" + E + "[2Aa" + E + "[99Ab" + E + "[99Cc" + E + "[3Dd" + E + "[Be" + E + "[99Bf" +
           E + "[99Dg",
       // "c" in column 80 wraps the cursor to the next line.
       {{5, 3, 'a', 7},
        {6, 1, 'b', 7},
        {80, 1, 'c', 7},
        {1, 2, 'd', 7},
        {2, 3, 'e', 7},
        {3, 25, 'f', 7},
        {1, 25, 'g', 7}},
       2,
       25,
       0x07},
      {"2J clears in the current colour and homes; other J forms do nothing",
       "abc" + E + "[44m" + E + "[2Jq" + E + "[J" + E + "[1Jr",
       {{1, 1, 'q', 0x17}, {2, 1, 'r', 0x17}, {3, 1, ' ', 0x17}, {80, 25, ' ', 0x17}},
       3,
       1,
       0x17},
      {"K clears to the end of the line",
       "abcdef" + E + "[1;3H" + E + "[41m" + E + "[K",
       {{2, 1, 'b', 0x07}, {3, 1, ' ', 0x47}, {80, 1, ' ', 0x47}},
       3,
       1,
       0x47},
      {"save and restore the cursor",
       E + "[5;10H" + E + "[sHELLO" + E + "[uJ",
       {{10, 5, 'J', 7}, {11, 5, 'E', 7}},
       11,
       5,
       0x07},
      {"unknown and private sequences vanish",
       "a" + E + "[=7hb" + E + "[?25lc" + E + "[6nd" + E + "[2;4re" + E + "[99999999;33mf",
       {{1, 1, 'a', 7},
        {2, 1, 'b', 7},
        {3, 1, 'c', 7},
        {4, 1, 'd', 7},
        {5, 1, 'e', 7},
        {6, 1, 'f', 0x06}},
       7,
       1,
       0x06},
      {"a sequence of many parameters is taken whole",
       E + "[" +
           [] {
             // Twenty zeros and then 1;36 make 22 parameters. The last two must still count,
             // giving bright cyan, 8 + 3 = 0x0B.
             std::string many;
             for (int i = 0; i < 20; i++) many += "0;";
             return many;
           }() +
           "1;36mX",
       {{1, 1, 'X', 0x0B}},
       2,
       1,
       0x0B},
      {"an escape without [ shows as its glyph",
       "a" + E + "xb" + E + E + "[31mc",
       {{1, 1, 'a', 7},
        {2, 1, '\x1b', 7},
        {3, 1, 'x', 7},
        {4, 1, 'b', 7},
        {5, 1, '\x1b', 7},
        {6, 1, 'c', 0x04}},
       7,
       1,
       0x04},
      {"tabs reach the next multiple of eight, line ends as DOS has them",
       "ab\tc\r\n\tx\ny",
       {{1, 1, 'a', 7},
        {3, 1, ' ', 7},
        {8, 1, ' ', 7},
        {9, 1, 'c', 7},
        {9, 2, 'x', 7},
        {10, 3, 'y', 7}},
       11,
       3,
       0x07},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome whole = RunPieces({c.input});
    // The cells are read from the live screen, so this has to happen before the next run clears
    // it.
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(CharAt(cell.col, cell.row), cell.ch) << cell.col << "," << cell.row;
      EXPECT_EQ(AttrAt(cell.col, cell.row), cell.attr) << cell.col << "," << cell.row;
    }
    EXPECT_EQ(whole.col, c.cursor_col);
    EXPECT_EQ(whole.row, c.cursor_row);
    EXPECT_EQ(whole.attribute, c.attribute_after);
    // No case prints a [ on purpose, so one on the screen means that a sequence was written out as
    // text.
    for (int row = 1; row <= 25; row++) {
      EXPECT_EQ(RowText(row).find('['), std::string::npos) << "a sequence shown raw on " << row;
    }

    std::vector<std::string> bytes;
    for (char ch : c.input) bytes.push_back(std::string(1, ch));
    Outcome one_by_one = RunPieces(bytes);
    EXPECT_EQ(one_by_one.screen, whole.screen) << "one byte at a time";
    EXPECT_EQ(one_by_one.col, whole.col);
    EXPECT_EQ(one_by_one.attribute, whole.attribute);
    // The cut runs from 1 to size - 1, so neither piece is empty. Each offset inside a sequence is
    // tried, such as between the escape and its [.
    for (size_t cut = 1; cut < c.input.size(); cut++) {
      Outcome split = RunPieces({c.input.substr(0, cut), c.input.substr(cut)});
      ASSERT_EQ(split.screen, whole.screen) << "cut at " << cut;
      // Row and column are packed into one number; a column is at most 80, so times 100 keeps them
      // apart: row 2, column 3 is 203.
      ASSERT_EQ(split.row * 100 + split.col, whole.row * 100 + whole.col) << "cut at " << cut;
      ASSERT_EQ(split.attribute, whole.attribute) << "cut at " << cut;
    }
  }
}

TEST(AnsiConsoleTest, AllEightColourDigitsMapToThePcColours) {
  // ANSI and the PC have the bits for red and blue swapped: 1 and 4 change places, as do 3 and 6,
  // while 0, 2, 5 and 7 stay.
  const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Boot();
  for (int d = 0; d < 8; d++) {
    // The background runs against the foreground so that a mix-up of the two shows. For d = 1 the
    // sequence is [31;46m, and the X in column 2 must have 0x34, red on cyan.
    std::string s = E + "[3" + std::to_string(d) + ";4" + std::to_string(7 - d) + "mX";
    AnsiConsoleFeed(s.data(), s.size());
    EXPECT_EQ(AttrAt(d + 1, 1), (pc[7 - d] << 4) | pc[d]) << "digit " << d;
  }
}

TEST(AnsiConsoleTest, ResetDropsAnOpenSequenceAndTakesTheConsolesColours) {
  Boot();
  // The sequence is left open on purpose. If the reset did not drop it, the 1m that follows would
  // complete [31m and only AB would be printed.
  std::string open = E + "[3";
  AnsiConsoleFeed(open.data(), open.size());
  // This must come before the reset, which picks up the console's attribute. The A is then written
  // in 0x12, and bold adds 0x08 for the B.
  ConsoleSetAttribute(0x12);
  AnsiConsoleReset();
  std::string rest = "1mA" + E + "[1mB";
  AnsiConsoleFeed(rest.data(), rest.size());
  EXPECT_EQ(RowText(1, 1, 4), "1mAB");
  EXPECT_EQ(AttrAt(3, 1), 0x12);
  EXPECT_EQ(AttrAt(4, 1), 0x1A);  // bold on top of the console's green on blue
}

}  // namespace
