// The sysop status line: page texts, placeholders, cells and attribute in
// text memory, and the cursor around it.
#include <string>

#include "door_fixture.h"

using namespace doorkit;

namespace {

// A row as drawn: a grey blank in column 1, the text from column 2, grey
// blanks to column 80.
std::string Drawn(const std::string& text) {
  // Index 0 is column 1, so the text's first character lands at index 1. The resize also cuts: a
  // text longer than 79 characters loses its end.
  std::string row = " " + text;
  row.resize(80, ' ');
  return row;
}

// ASSERT_EQ leaves this helper at the first wrong cell, so a wrongly coloured row gives one
// message instead of 160. It ends only the helper; the calling test goes on.
void ExpectGreyRows() {
  for (uint8_t row : {24, 25}) {
    for (uint8_t col = 1; col <= 80; ++col) {
      ASSERT_EQ(Pc().AttrAt(row, col), 0x70) << "column " << int(col) << " row " << int(row);
    }
  }
}

// BuildStatusPages must come last in SetUp, because names, board and status text are fixed in the
// pages at that moment. A test that changes one of them has to build again; time left, security,
// speed and the ANSI switch are read when a page is drawn.
class StatusLineTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    HostClockManual(kTestDate, {14, 10, 0, 0});
    Session.UserFullName = "JOHN DOE";
    Session.UserLocation = "SPRINGFIELD, IL";
    Session.BaudText = "2400 BAUD,N,8,1";
    Session.SecurityLevel = 100;
    Session.TimeLeft = 7;
    Session.AnsiGraphics = 1;
    Session.BbsName = "THE GREAT BOARD";
    Session.SysopFullName = "jane o'sysop-smith";
    Session.StartDate = "07-27-94";
    Session.StartTime = "14:05:09";
    Session.StatusText = "Press a anykey";
    BuildStatusPages();
  }
};

TEST_F(StatusLineTest, PageOneFillsRowTwentyFourToColumnSeventyNine) {
  SetStatusPage(1);
  // The widths add up to 78: 31 characters up to and including " at ", 10 for the speed field, 27
  // blanks and 10 for the line number. Behind the blank in column 1 they end in column 79.
  std::string top =
      "John Doe of Springfield, Il at 2400 Bps  " + std::string(27, ' ') + "[Line 001]";
  ASSERT_EQ(top.size(), 78u);
  EXPECT_EQ(Pc().Row(24), Drawn(top));
  EXPECT_EQ(Pc().Row(24)[78], ']');  // column 79
  // The fields keep fixed widths, 5 for security, 8 for the time and 6 for the ANSI mark, so what
  // follows stays in place. The status text has 14 characters and gets 6 blanks in front to fill
  // its 20.
  EXPECT_EQ(Pc().Row(25), Drawn("Security: 100    Time : 7 Min        [ANSI]" +
                                std::string(14, ' ') + "      Press a anykey"));
  ExpectGreyRows();
}

// The session changes after the pages were built. The old name and board must still show, while
// the new time and ANSI values must appear without another build.
TEST_F(StatusLineTest, PagesOneAndTwoKeepTheirTextsButNotTheirFields) {
  Session.UserFullName = "SOMEONE ELSE";
  Session.BbsName = "ANOTHER BOARD";
  Session.TimeLeft = -1;
  Session.AnsiGraphics = 0;
  SetStatusPage(1);
  EXPECT_EQ(Pc().Row(24).substr(1, 9), "John Doe ");
  EXPECT_EQ(Pc().Row(25).substr(1, 57), std::string("Security: ") + "100  " + "  Time : " +
                                            "-1 Min  " + "     " + "      " + std::string(14, ' '));
  SetStatusPage(2);
  EXPECT_EQ(Pc().Row(24), Drawn("BBS Name:   The Great Board"));
  EXPECT_EQ(Pc().Row(25), Drawn("Sysop Name: Jane O'sysop-Smith"));
  ExpectGreyRows();
}

TEST_F(StatusLineTest, PageThreeShowsStartClockTimeAndFlags) {
  Session.FlagsA = "ABCDEFGH";
  Session.FlagsB = "12345678";
  Session.FlagsD = "X";
  SetStatusPage(3);
  // The seconds of both times are dropped: 14:05:09 shows as 14:05.
  EXPECT_EQ(Pc().Row(24),
            Drawn("Program started on: 07-27-94 at 14:05   Current Time : 14:10   7 Min    Left"));
  // A group is shown as long as its text, so C, not set here, comes out as []. With ReadExitInfo
  // off, each group is eight blanks instead, even though the session still holds the flags.
  EXPECT_EQ(Pc().Row(25), Drawn("Flags:  A:[ABCDEFGH]  B:[12345678]  C:[]  D:[X]   [Snoop ON]"));

  // Rebuilt at every drawing: the snoop switch, the flags switch, the clock.
  Kit.ReadExitInfo = false;
  Kit.SnoopOn = false;
  HostClockAdvance(60000);
  DrawStatusLine();
  EXPECT_EQ(Pc().Row(24),
            Drawn("Program started on: 07-27-94 at 14:05   Current Time : 14:11   7 Min    Left"));
  EXPECT_EQ(Pc().Row(25), Drawn("Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]"
                                "   [Snoop OFF]"));
  ExpectGreyRows();
}

TEST_F(StatusLineTest, EmptyPagesAreTwoGreyRows) {
  // Leftover text in another colour makes the check meaningful: blank grey rows can then only come
  // from the drawing.
  FastWrite(1, 24, 0x1F, "old text on the bottom rows");
  for (uint8_t page = 4; page <= 9; ++page) {
    SetStatusPage(page);
    EXPECT_EQ(Pc().Row(24), std::string(80, ' '));
    EXPECT_EQ(Pc().Row(25), std::string(80, ' '));
    ExpectGreyRows();
  }
}

// Name 30, " of " 4, location 30, " at " 4 and speed 10 already make 78 characters. With the blank
// in column 1 they reach column 79, and column 80 must stay blank instead of showing a part of the
// line number.
TEST_F(StatusLineTest, LongNameAndLocationPushTheLineNumberOffTheRow) {
  Session.UserFullName = "ABCDEFGHIJ ABCDEFGHIJ ABCDEFGH";  // 30
  Session.UserLocation = "KLMNOPQRST KLMNOPQRST KLMNOPQR";  // 30
  BuildStatusPages();
  SetStatusPage(1);
  EXPECT_EQ(
      Pc().Row(24),
      Drawn("Abcdefghij Abcdefghij Abcdefgh of Klmnopqrst Klmnopqrst Klmnopqr at 2400 Bps  "));
  EXPECT_EQ(Pc().Row(24)[79], ' ');
}

// The three trailing blanks must go before the alignment, or the text would not end at the field's
// edge: "two words" has 9 characters and gets 11 blanks. Index 58 is where the 20 characters of
// the status text begin.
TEST_F(StatusLineTest, LongStatusTextIsRightAlignedInTwenty) {
  Session.StatusText = "  two words   ";
  BuildStatusPages();
  SetStatusPage(1);
  EXPECT_EQ(Pc().Row(25).substr(58, 20), "           two words");
}

// The session values for one drawing, with a template for both rows and the text expected from it.
// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct FieldCase {
  const char* name;
  const char* templ;
  int16_t time_left;
  uint16_t security;
  const char* baud;
  uint8_t ansi;
  const char* shown;
};

class PlaceholderTest : public StatusLineTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(PlaceholderTest, IsReplacedAtDrawing) {
  const FieldCase& c = GetParam();
  Session.TimeLeft = c.time_left;
  Session.SecurityLevel = c.security;
  Session.BaudText = c.baud;
  Session.AnsiGraphics = c.ansi;
  // The arrays count from 0, so entry 5 is page 6, one of the pages that are otherwise empty.
  StatusLine.Top[5] = c.templ;
  StatusLine.Bottom[5] = c.templ;
  SetStatusPage(6);
  EXPECT_EQ(Pc().Row(24), Drawn(c.shown));
  EXPECT_EQ(Pc().Row(25), Drawn(c.shown));
  EXPECT_EQ(StatusLine.Top[5], c.templ);  // the template itself stays
}

// The angle brackets make padding and cuts visible: 12345 gives "12345 Min", cut to the 8
// characters "12345 Mi". The speed is the text before the first blank, in proper case, plus "
// Bps". An unknown tilde turns into ? and uses up only itself, so in ~~R the second tilde still
// starts a field. The row is cut after the fields are filled in.
INSTANTIATE_TEST_SUITE_P(
    Fields, PlaceholderTest,
    ::testing::Values(
        FieldCase{"TimeSevenMinutes", "<~R>", 7, 0, "", 0, "<7 Min   >"},
        FieldCase{"TimeNegative", "<~R>", -1, 0, "", 0, "<-1 Min  >"},
        FieldCase{"TimeCutToEight", "<~R>", 12345, 0, "", 0, "<12345 Mi>"},
        FieldCase{"SecurityPadded", "<~S>", 0, 7, "", 0, "<7    >"},
        FieldCase{"SecurityFull", "<~S>", 0, 65535, "", 0, "<65535>"},
        FieldCase{"Clock", "<~C>", 0, 0, "", 0, "<14:10>"},
        FieldCase{"AnsiOn", "<~A>", 0, 0, "", 1, "<[ANSI]>"},
        FieldCase{"AnsiOff", "<~A>", 0, 0, "", 0, "<      >"},
        FieldCase{"AnsiTwoIsNotOne", "<~A>", 0, 0, "", 2, "<      >"},
        FieldCase{"BaudFourDigits", "<~B>", 0, 0, "9600 BAUD,N,8,1", 0, "<9600 Bps  >"},
        FieldCase{"BaudLocal", "<~B>", 0, 0, "Local", 0, "<Local Bps >"},
        FieldCase{"BaudProperCased", "<~B>", 0, 0, "LOCAL LINE", 0, "<Local Bps >"},
        FieldCase{"BaudSixDigits", "<~B>", 0, 0, "115200 BAUD", 0, "<115200 Bps>"},
        FieldCase{"BaudCut", "<~B>", 0, 0, "1234567 BAUD", 0, "<1234567 Bp>"},
        FieldCase{"BaudEmpty", "<~B>", 0, 0, "", 0, "< Bps      >"},
        FieldCase{"TildeBeforeX", "~X marks", 0, 0, "", 0, "?X marks"},
        FieldCase{"TildeLast", "end~", 0, 0, "", 0, "end?"},
        FieldCase{"LowerCaseLetter", "~r", 0, 0, "", 0, "?r"},
        FieldCase{"TwoTildes", "~~R", 7, 0, "", 0, "?7 Min   "},
        FieldCase{"SeveralInOneLine", "~S~R~A|", 5, 12, "", 1, "12   5 Min   [ANSI]|"},
        FieldCase{
            "CutAfterInsertion",
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx~R", 7, 0,
            "", 0,
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx7 "}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// With the cursor in row 25 the screen moves up one row before the page is drawn: row 2 ends in
// row 1 and row 23 in row 22. A second scroll would lose "second row".
TEST_F(StatusLineTest, DrawingFromTheBottomRowScrollsOnceAndPutsTheCursorBack) {
  ConsoleGotoXY(1, 2);
  ConsoleWriteText("second row");
  ConsoleGotoXY(1, 23);
  ConsoleWriteText("row twenty-three");
  ConsoleGotoXY(5, 25);
  SetStatusPage(2);
  EXPECT_EQ(Pc().Row(1).substr(0, 10), "second row");
  EXPECT_EQ(Pc().Row(22).substr(0, 16), "row twenty-three");
  EXPECT_EQ(Pc().Row(23), std::string(80, ' '));
  EXPECT_EQ(Pc().Row(24), Drawn("BBS Name:   The Great Board"));
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 25);
}

// The counterpart of the test above: from row 23 nothing may scroll, so the first row is still
// there.
TEST_F(StatusLineTest, DrawingFromAboveLeavesTheScreenAndCursorAlone) {
  ConsoleGotoXY(1, 1);
  ConsoleWriteText("first row");
  ConsoleGotoXY(9, 23);
  SetStatusPage(1);
  EXPECT_EQ(Pc().Row(1).substr(0, 9), "first row");
  EXPECT_EQ(ConsoleWhereX(), 9);
  EXPECT_EQ(ConsoleWhereY(), 23);
}

TEST_F(StatusLineTest, SwitchingOffClearsBothRowsAndKeepsTheCursor) {
  SetStatusPage(1);
  // The rows must be cleared in the console's current colour, not in the grey of the status line;
  // 0x1E differs from 0x70 and tells the two apart.
  ConsoleSetAttribute(0x1E);
  ConsoleGotoXY(7, 12);
  SetStatusPage(10);
  EXPECT_FALSE(Kit.StatusLineOn);
  EXPECT_EQ(StatusLine.Page, 10);
  EXPECT_EQ(Pc().Row(24), std::string(80, ' '));
  EXPECT_EQ(Pc().Row(25), std::string(80, ' '));
  EXPECT_EQ(Pc().AttrAt(24, 1), 0x1E);
  EXPECT_EQ(Pc().AttrAt(25, 80), 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(ConsoleWhereY(), 12);
}

TEST_F(StatusLineTest, RedrawnAtEveryFiveSecondStepOnlyWhileOn) {
  SetStatusPage(2);
  WatchCall();  // 14:10:00 marks its step
  const uint32_t first_cell = Pc().CellAddress(24, 1);
  // The Z is a probe: column 1 is drawn as a blank, so the Z survives until the next drawing and
  // no longer.
  Pc().SetByte(first_cell, 'Z');
  HostClockAdvance(4000);  // 14:10:04, the same step
  WatchCall();
  EXPECT_EQ(Pc().Byte(first_cell), 'Z');
  HostClockAdvance(1000);  // 14:10:05
  WatchCall();
  EXPECT_EQ(Pc().Byte(first_cell), ' ');

  SetStatusPage(10);
  // SetStatusPage(10) has cleared the cell, so the probe is set again. It must survive although
  // both the five-second step and the minute change.
  Pc().SetByte(first_cell, 'Z');
  HostClockAdvance(60000);  // a new step and a new minute
  WatchCall();
  EXPECT_EQ(Pc().Byte(first_cell), 'Z');
}

// The caller is taken as present and snoop is on, yet drawing each page, switching off and drawing
// again must not make a single FOSSIL call.
TEST_F(StatusLineTest, NothingOfItGoesToTheCaller) {
  Session.LocalMode = false;
  Kit.SnoopOn = true;
  for (uint8_t page = 1; page <= 10; ++page) SetStatusPage(page);
  DrawStatusLine();
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
}

}  // namespace
