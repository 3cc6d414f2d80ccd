// The local ANSI interpreter: sequences (without ESC) against the local
// console's attribute and cursor.
#include "door_fixture.h"

using namespace doorkit;

namespace {

// Single sequences against cursor and attribute: the golden cases of
// tests/golden/local_ansi.cases.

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
  ResetLocalAnsi();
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
