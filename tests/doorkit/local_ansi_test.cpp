// The local ANSI interpreter: sequences (without ESC) against the local
// console's attribute and cursor.
#include "door_fixture.h"

namespace {

// Each case starts a fresh run: interpreter state zero, console colour 07.
struct AnsiCase {
  const char* sequence;
  uint8_t col, row;            // cursor before
  uint8_t want_col, want_row;  // cursor after
  uint8_t want_attribute;
};

const AnsiCase kCases[] = {
    // Colours: the attribute comes from the interpreter's own state.
    {"[0;1;37;40m", 1, 1, 1, 1, 0x0F},
    {"[m", 1, 1, 1, 1, 0x07},
    {"[0m", 1, 1, 1, 1, 0x07},
    {"[1;5;31;44m", 1, 1, 1, 1, 0x9C},
    {"[37;1m", 1, 1, 1, 1, 0x0F},
    {"[1;37m", 1, 1, 1, 1, 0x0F},
    {"[1m", 1, 1, 1, 1, 0x08},
    {"[5m", 1, 1, 1, 1, 0x80},
    {"[33;42m", 1, 1, 1, 1, 0x26},
    {"[7m", 1, 1, 1, 1, 0x00},  // reverse is ignored; the state is black on black
    {"[0;4;8;36m", 1, 1, 1, 1, 0x03},
    {"[310m", 1, 1, 1, 1, 0x04},  // two characters are read: 31
    // Cursor up, down, right, left.
    {"[5A", 10, 2, 10, 1, 0x07},
    {"[A", 10, 5, 10, 4, 0x07},
    {"[0A", 10, 5, 10, 5, 0x07},
    {"[24B", 10, 1, 10, 25, 0x07},
    {"[25B", 10, 1, 10, 1, 0x07},  // off the window: not made
    {"[B", 10, 25, 10, 25, 0x07},
    {"[5C", 79, 3, 79, 3, 0x07},
    {"[1C", 79, 3, 80, 3, 0x07},
    {"[100C", 10, 3, 20, 3, 0x07},  // only two digits are read
    {"[C", 10, 3, 11, 3, 0x07},
    {"[3D", 2, 3, 1, 3, 0x07},
    {"[D", 2, 3, 1, 3, 0x07},
    {"[ 4D", 9, 3, 5, 3, 0x07},
    // Cursor position.
    {"[10;5H", 40, 12, 5, 10, 0x07},
    {"[10;5f", 40, 12, 5, 10, 0x07},
    {"[H", 40, 12, 1, 1, 0x07},
    {"[7H", 40, 12, 1, 7, 0x07},
    {"[;5H", 40, 12, 5, 1, 0x07},
    {"[0;0H", 40, 12, 1, 1, 0x07},
    {"[25;80H", 40, 12, 80, 25, 0x07},
    {"[26;1H", 40, 12, 40, 12, 0x07},
    {"[1;81H", 40, 12, 40, 12, 0x07},
    // Saved cursor restored before any save: stays.
    {"[u", 40, 12, 40, 12, 0x07},
    // Letters the interpreter does not know change nothing.
    {"[6n", 40, 12, 40, 12, 0x07},
};

class AnsiTableTest : public DoorTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiTableTest, AttributeAndCursor) {
  const AnsiCase& c = GetParam();
  ConsoleSetAttribute(0x07);
  ConsoleGotoXY(c.col, c.row);
  AnsiInterpret(c.sequence);
  EXPECT_EQ(ConsoleAttribute(), c.want_attribute);
  EXPECT_EQ(ConsoleWhereX(), c.want_col);
  EXPECT_EQ(ConsoleWhereY(), c.want_row);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return NameOf(info.param.sequence, info.index); });

using AnsiTest = DoorTest;

TEST_F(AnsiTest, ColourStateCarriesFromOneSequenceToTheNext) {
  struct {
    const char* sequence;
    uint8_t attribute;
  } steps[] = {
      {"[1m", 0x08},                                   // bold on the start colour black: dark grey
      {"[31m", 0x0C},                                  // bold still on: bright red
      {"[44m", 0x1C}, {"[5m", 0x9C},  {"[32m", 0x9A},  // blink and bold stay
      {"[0m", 0x07},  {"[32m", 0x02},
  };
  for (const auto& s : steps) {
    AnsiInterpret(s.sequence);
    EXPECT_EQ(ConsoleAttribute(), s.attribute) << s.sequence;
  }
  AnsiReset();
  AnsiInterpret("[33m");
  EXPECT_EQ(ConsoleAttribute(), 0x06);
}

TEST_F(AnsiTest, ClearScreenWhateverTheParameter) {
  for (const char* sequence : {"[2J", "[J"}) {
    ConsoleSetAttribute(0x07);
    ConsoleGotoXY(1, 1);
    for (int i = 0; i < 25; ++i) ConsoleWriteText("filled in every row");
    AnsiInterpret("[0;1;33;44m");
    ConsoleGotoXY(30, 20);
    AnsiInterpret(sequence);
    for (uint8_t row = 1; row <= 25; ++row) {
      EXPECT_EQ(Pc().Row(row), Blanks(80)) << sequence << " row " << int(row);
      EXPECT_EQ(Pc().AttrAt(row, 1), 0x1E);
      EXPECT_EQ(Pc().AttrAt(row, 80), 0x1E);
    }
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 1);
  }
}

TEST_F(AnsiTest, ClearToEndOfLineFromTheCursor) {
  ConsoleGotoXY(1, 5);
  ConsoleWriteText("keep this|and not this");
  ConsoleGotoXY(1, 6);
  ConsoleWriteText("next row stays");
  AnsiInterpret("[0;0;37;41m");
  ConsoleGotoXY(10, 5);
  AnsiInterpret("[K");
  EXPECT_EQ(Pc().Row(5), RowStarting("keep this"));
  EXPECT_EQ(Pc().AttrAt(5, 9), 0x07);
  EXPECT_EQ(Pc().AttrAt(5, 10), 0x47);
  EXPECT_EQ(Pc().AttrAt(5, 80), 0x47);
  EXPECT_EQ(Pc().Row(6), RowStarting("next row stays"));
  EXPECT_EQ(ConsoleWhereX(), 10);
}

TEST_F(AnsiTest, RestoreReturnsToWhereSaveFoundTheCursor) {
  ConsoleGotoXY(17, 9);
  AnsiInterpret("[s");
  ConsoleWriteText("output moves the cursor\r\n\r\n");
  AnsiInterpret("[3;3H");
  AnsiInterpret("[u");
  EXPECT_EQ(ConsoleWhereX(), 17);
  EXPECT_EQ(ConsoleWhereY(), 9);
  // A second restore goes to the same place; a new save replaces it.
  ConsoleGotoXY(1, 1);
  AnsiInterpret("[u");
  EXPECT_EQ(ConsoleWhereX(), 17);
  ConsoleGotoXY(1, 1);
  AnsiInterpret("[s");
  ConsoleGotoXY(5, 5);
  AnsiInterpret("[u");
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST(AnsiNumberTest, ReadsAtMostTwoCharacters) {
  struct {
    const char* chars;
    uint8_t count;
    uint8_t value;
  } cases[] = {{"37", 2, 37}, {"1;", 2, 1}, {"m", 1, 0},   {"100", 3, 10}, {" 5", 2, 5},
               {"  ", 2, 0},  {"5", 1, 5},  {"99", 2, 99}, {";3", 2, 0},   {"7", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(AnsiNumber(c.chars, c.count), c.value) << c.chars;
}

}  // namespace
