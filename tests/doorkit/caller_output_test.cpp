// What the caller receives through the driver and what the local screen
// shows, for every road of caller output.
#include <stdio.h>

#include "door_fixture.h"

using namespace doorkit;

namespace {

struct ColorCase {
  uint8_t back, fore, blink;
  const char* sgr;  // ^ = ESC
  uint8_t local_attribute;
};

const ColorCase kColors[] = {
    {0, 15, 0, "^[0;1;37;40m", 0x0F}, {0, 7, 0, "^[0;0;37;40m", 0x07},
    {1, 14, 1, "^[1;5;33;44m", 0x9E}, {0, 0, 0, "^[0;0;30;40m", 0x00},
    {0, 12, 1, "^[1;5;31;40m", 0x8C}, {4, 3, 0, "^[0;0;36;41m", 0x43},
    {6, 9, 0, "^[0;1;34;43m", 0x69},
};

class SetColorTest : public DoorTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(SetColorTest, AnsiCallerGetsTheSgrAndTheLocalScreenFollows) {
  const ColorCase& c = GetParam();
  Session.AnsiGraphics = 1;
  SetColor(Color{c.back, c.fore, c.blink});
  EXPECT_EQ(Sent(), Esc(c.sgr));
  EXPECT_EQ(ConsoleAttribute(), c.local_attribute);
}

TEST_P(SetColorTest, PlainCallerGetsNothingButTheLocalColourChanges) {
  const ColorCase& c = GetParam();
  Session.AnsiGraphics = 0;
  Kit.SnoopOn = false;  // the plain caller's colour reaches the local screen anyway
  SetColor(Color{c.back, c.fore, c.blink});
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_EQ(ConsoleAttribute(), c.local_attribute);
}

INSTANTIATE_TEST_SUITE_P(Colors, SetColorTest, ::testing::ValuesIn(kColors), [](const auto& info) {
  return NameOf(std::to_string(info.param.back) + "_" + std::to_string(info.param.fore) + "_" +
                    std::to_string(info.param.blink),
                info.index);
});

using WriteTest = DoorTest;

TEST_F(WriteTest, CrLfOfHiToAnAnsiCaller) {
  Session.AnsiGraphics = 1;
  WriteLine(Color{0, 15, 0}, "Hi");
  EXPECT_EQ(Sent(), Esc("^[0;1;37;40mHi^[0;0;30;40m\r\n^[0;1;37;40m"));
  EXPECT_EQ(Pc().Row(1), RowStarting("Hi"));
  EXPECT_EQ(Pc().AttrAt(1, 1), 0x0F);
  EXPECT_EQ(Pc().AttrAt(1, 2), 0x0F);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(ConsoleAttribute(), 0x0F);
}

TEST_F(WriteTest, CrLfOfHiToAPlainCaller) {
  Session.AnsiGraphics = 0;
  WriteLine(Color{0, 15, 0}, "Hi");
  EXPECT_EQ(Sent(), "Hi\r\n");
  EXPECT_EQ(Pc().Row(1), RowStarting("Hi"));
  EXPECT_EQ(Pc().AttrAt(1, 1), 0x0F);
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(ConsoleAttribute(), 0x0F);
}

TEST_F(WriteTest, EmptyTextStillSendsTheColourAndAZeroLengthBlockWrite) {
  Session.AnsiGraphics = 1;
  Write(Color{1, 14, 0}, "");
  EXPECT_EQ(Sent(), Esc("^[0;1;33;44m"));
  EXPECT_EQ(BlockWritesOffered(), (std::vector<uint16_t>{12, 0}));
  EXPECT_EQ(ConsoleAttribute(), 0x1E);  // the colour took on the local screen, nothing else
  EXPECT_EQ(Pc().Row(1), Blanks(80));
  EXPECT_EQ(ConsoleWhereX(), 1);

  FossilDoubleClearRecord();
  Session.AnsiGraphics = 0;
  Write(Color{2, 11, 0}, "");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(BlockWritesOffered(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(ConsoleAttribute(), 0x2B);
}

TEST_F(WriteTest, EveryWriteStartsWithTheFullColourEvenWhenUnchanged) {
  Session.AnsiGraphics = 1;
  Write(Color{0, 7, 0}, "a");
  Write(Color{0, 7, 0}, "b");
  EXPECT_EQ(Sent(), Esc("^[0;0;37;40ma^[0;0;37;40mb"));
  EXPECT_EQ(CallerOutput.Current.Back, 0);
  EXPECT_EQ(CallerOutput.Current.Fore, 7);
}

TEST_F(WriteTest, PartlyTakenBlocksAreOfferedAgainUntilAllIsTaken) {
  Session.AnsiGraphics = 1;
  FossilDoubleBlockLimit(5);
  Write(Color{0, 7, 0}, "Hello, world");
  EXPECT_EQ(Sent(), Esc("^[0;0;37;40mHello, world"));
  EXPECT_EQ(BlockWritesOffered(), (std::vector<uint16_t>{12, 7, 2, 12, 7, 2}));
  EXPECT_EQ(Pc().Row(1), RowStarting("Hello, world"));
}

TEST_F(WriteTest, ASequenceCutShortIsSentWholeButDroppedLocally) {
  Session.AnsiGraphics = 1;
  Write(Color{0, 7, 0}, Esc("ab^[1;3").c_str());
  EXPECT_EQ(Sent(), Esc("^[0;0;37;40mab^[1;3"));
  EXPECT_EQ(Pc().Row(1), RowStarting("ab"));
  EXPECT_EQ(ConsoleWhereX(), 3);
  EXPECT_EQ(ConsoleAttribute(), 0x07);
  // The open sequence does not carry over into the next write.
  WriteRaw("7mX");
  EXPECT_EQ(Pc().Row(1), RowStarting("ab7mX"));
}

TEST_F(WriteTest, SnoopOffLeavesTheLocalScreenAlone) {
  Session.AnsiGraphics = 1;
  Kit.SnoopOn = false;
  WriteLine(Color{1, 14, 0}, Esc("Hi^[5;5H").c_str());
  EXPECT_EQ(Sent(), Esc("^[0;1;33;44mHi^[5;5H^[0;0;30;40m\r\n^[0;1;33;44m"));
  EXPECT_EQ(Pc().Row(1), Blanks(80));
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
  EXPECT_EQ(ConsoleAttribute(), 0x07);
}

TEST_F(WriteTest, LocalModeMakesNoDriverCallAtAll) {
  Session.LocalMode = true;
  Session.AnsiGraphics = 1;
  Kit.SnoopOn = false;  // local mode echoes line ends regardless
  SetColor(Color{0, 14, 0});
  Write(Color{0, 15, 0}, "x");
  WriteLine(Color{0, 15, 0}, "y");
  SetCursor(3, 3);
  SendChar(7);
  WriteRaw("z");
  WriteLocalLine(Color{0, 15, 0}, "w");
  NewLine();
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_EQ(ConsoleWhereY(), 3);  // the two line ends still moved the local cursor

  Kit.SnoopOn = true;
  ConsoleGotoXY(1, 10);
  WriteLine(Color{0, 15, 0}, "shown");
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_EQ(Pc().Row(10), RowStarting("shown"));
  EXPECT_EQ(ConsoleWhereY(), 11);
}

TEST_F(WriteTest, LocalWritesSendOnlyTheColour) {
  Session.AnsiGraphics = 1;
  WriteLocalLine(Color{1, 10, 0}, "sysop only");
  EXPECT_EQ(Sent(), Esc("^[0;1;32;44m"));
  EXPECT_EQ(Pc().Row(1), RowStarting("sysop only"));
  EXPECT_EQ(Pc().AttrAt(1, 1), 0x1A);
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(CallerOutput.Current.Fore, 15);  // local writes keep the caller's current colour

  FossilDoubleClearRecord();
  Session.AnsiGraphics = 0;
  WriteLocal(Color{0, 7, 0}, "plain");
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_EQ(Pc().Row(2), RowStarting("plain"));
}

// Inline Ctrl-K colour codes, to each kind of caller and on the local
// screen: the golden cases of tests/golden/inline_colour.cases.

TEST_F(WriteTest, ExpansionPast255BytesCutsTheTail) {
  Session.AnsiGraphics = 1;
  // 250 + 4 + 1 = 255 bytes; the code grows to 12, so 7 bytes go.
  String text(std::string(250, 'x').c_str());
  text.Append("\x0b[1Fy");
  ASSERT_EQ(text.Length(), 255u);
  Write(Color{0, 7, 0}, text);
  EXPECT_EQ(Sent(), Esc("^[0;0;37;40m" + std::string(250, 'x') + "^[0;1"));
  // Locally the cut sequence is dropped: 250 x, the cursor behind them.
  EXPECT_EQ(Pc().Row(3), std::string(80, 'x'));
  EXPECT_EQ(Pc().Row(4), RowStarting(std::string(10, 'x')));
  EXPECT_EQ(ConsoleWhereX(), 11);
  EXPECT_EQ(ConsoleWhereY(), 4);
  EXPECT_EQ(Pc().AttrAt(4, 10), 0x07);
}

TEST_F(WriteTest, InlineCodesPast255BytesOfAPlainCallerAreAllRemoved) {
  Session.AnsiGraphics = 0;
  String text;
  for (int i = 0; i < 51; ++i) text.Append("\x0b[1Fz");  // 255 bytes, 51 codes
  Write(Color{0, 7, 0}, text);
  EXPECT_EQ(Sent(), std::string(51, 'z'));
}

struct CursorCase {
  uint8_t row, col;
  const char* sent;  // after the current colour's ^[0;1;33;44m
  uint8_t local_col, local_row;
};

const CursorCase kCursor[] = {
    {22, 1, "^[22;1H", 1, 22},
    {25, 80, "^[25;80H", 80, 25},
    {0, 5, "^[0;5H", 5, 1},  // a row of 0 is sent; the local interpreter reads row 1
    {7, 0, "^[7;0H", 1, 7},
};

class SetCursorTest : public DoorTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(SetCursorTest, AnsiCallerGetsTheCurrentColourAndThePosition) {
  const CursorCase& c = GetParam();
  Session.AnsiGraphics = 1;
  Write(Color{1, 14, 0}, "");
  ConsoleGotoXY(40, 12);
  FossilDoubleClearRecord();
  SetCursor(c.row, c.col);
  EXPECT_EQ(Sent(), Esc(std::string("^[0;1;33;44m") + c.sent));
  EXPECT_EQ(ConsoleWhereX(), c.local_col);
  EXPECT_EQ(ConsoleWhereY(), c.local_row);
}

INSTANTIATE_TEST_SUITE_P(Positions, SetCursorTest, ::testing::ValuesIn(kCursor),
                         [](const auto& info) {
                           return NameOf(std::to_string(info.param.row) + "_" +
                                             std::to_string(info.param.col),
                                         info.index);
                         });

TEST_F(WriteTest, SetCursorOffTheScreenOrForAPlainCallerDoesNothing) {
  struct {
    uint8_t ansi, row, col;
  } cases[] = {{1, 26, 1}, {1, 1, 81}, {1, 254, 1} /* a row of -2 */, {0, 5, 5}, {0, 1, 1}};
  for (const auto& c : cases) {
    Session.AnsiGraphics = c.ansi;
    ConsoleGotoXY(40, 12);
    SetCursor(c.row, c.col);
    EXPECT_EQ(FossilDoubleCallCount(), 0u) << int(c.ansi) << " " << int(c.row) << "," << int(c.col);
    EXPECT_EQ(ConsoleWhereX(), 40);
    EXPECT_EQ(ConsoleWhereY(), 12);
  }
}

TEST_F(WriteTest, WithTheStatusLineOnALineEndOnRow23ScrollsRowsOneTo23) {
  Kit.StatusLineOn = true;
  for (uint8_t row = 1; row <= 25; ++row) {
    ConsoleGotoXY(1, row);
    std::string mark = "row " + std::to_string(row);
    ConsoleWrite(mark.c_str(), mark.size());
  }
  ConsoleGotoXY(10, 23);
  WriteLine(Color{0, 7, 0}, "end");
  EXPECT_EQ(Pc().Row(1), RowStarting("row 2"));
  EXPECT_EQ(Pc().Row(22), RowStarting("row 23   end"));
  EXPECT_EQ(Pc().Row(23), Blanks(80));
  EXPECT_EQ(Pc().Row(24), RowStarting("row 24"));
  EXPECT_EQ(Pc().Row(25), RowStarting("row 25"));
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 23);

  // With the echo off the line end leaves the local cursor alone, but a
  // cursor already on the status rows is still brought back above them.
  Kit.SnoopOn = false;
  ConsoleGotoXY(7, 25);
  WriteLine(Color{0, 7, 0}, "unseen");
  EXPECT_EQ(Pc().Row(22), Blanks(80));
  EXPECT_EQ(Pc().Row(25), RowStarting("row 25"));
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(ConsoleWhereY(), 23);
}

TEST_F(WriteTest, SendCharWaitsForAnEmptyOutputBufferUnlessBuffered) {
  // The buffer drains after a few polls; the byte goes out only then.
  static int polls_left;
  polls_left = 3;
  FossilDoubleOutputEmpty(false);
  FossilDoubleOnCall([](const FossilCallRecord& call) {
    if (call.regs.ah == kFossilStatus && --polls_left == 0) FossilDoubleOutputEmpty(true);
  });
  SendChar('!');
  EXPECT_EQ(Sent(), "!");
  // Three polls see a full buffer, the fourth an empty one.
  ASSERT_EQ(FossilDoubleCallCount(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(FossilDoubleCall(i).regs.ah, kFossilStatus);
  EXPECT_EQ(FossilDoubleCall(4).regs.ah, kFossilTransmitNoWait);
  EXPECT_EQ(FossilDoubleCall(4).regs.al, '!');

  FossilDoubleOnCall(nullptr);
  FossilDoubleOutputEmpty(false);
  FossilDoubleClearRecord();
  Kit.OutputBuffered = true;
  SendChar('?');
  EXPECT_EQ(Sent(), "?");
  EXPECT_EQ(FossilDoubleCallCount(), 1u);
}

TEST_F(WriteTest, DriverCallsNameTheDoorsPort) {
  Session.AnsiGraphics = 1;
  Session.CommPort = 3;
  WriteLine(Color{0, 7, 0}, "x");
  ASSERT_GT(FossilDoubleCallCount(), 0u);
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) EXPECT_EQ(FossilDoubleCall(i).regs.dx, 3);
}

// A driver that stalls for 50 seconds twice, taking a single byte between
// the stalls: the stalls are counted apart, so the write completes.
int stalled_writes;
void StallTwice(const FossilCallRecord& call) {
  if (call.regs.ah != kFossilWriteBlock) return;
  ++stalled_writes;
  if (stalled_writes == 50) {
    FossilDoubleBlockLimit(1);
  } else if (stalled_writes == 51) {
    FossilDoubleBlockLimit(0);
  } else if (stalled_writes == 101) {
    FossilDoubleBlockLimit(0xFFFF);
  }
}

TEST_F(WriteTest, ABlockWriteThatTakesSomethingRestartsTheStallCount) {
  stalled_writes = 0;
  FossilDoubleBlockLimit(0);
  FossilDoubleOnCall(StallTwice);
  WriteRaw("abc");
  EXPECT_EQ(Sent(), "abc");
  DosTime t = GetTime();
  EXPECT_GE(t.minute * 60 + t.second, 5 * 60 + 9 + 99);  // it waited, giving the time away
}

// Death tests: what the program looked like when it ended.
void ReportEnd() {
  DosTime t = GetTime();
  fprintf(stderr, "kit exit at %02d:%02d:%02d sent=%zu\n", t.hour, t.minute, t.second,
          FossilDoubleSentCount());
}

using GiveUpTest = DoorTest;

TEST_F(GiveUpTest, BlockWritesTakingNothingEndWithCode7AfterSixtySecondChanges) {
  Session.AnsiGraphics = 1;
  Hooks.OnKitExit = ReportEnd;
  FossilDoubleBlockLimit(0);
  // 14:05:09 plus 61 changes of the second.
  EXPECT_EXIT(Write(Color{0, 7, 0}, "Hi"), ::testing::ExitedWithCode(7),
              "kit exit at 14:06:10 sent=0");
}

TEST_F(GiveUpTest, RefusedByteEndsWithCode7AfterSixtySecondChanges) {
  Hooks.OnKitExit = ReportEnd;
  FossilDoubleAcceptTransmit(false);
  EXPECT_EXIT(NewLine(), ::testing::ExitedWithCode(7), "kit exit at 14:06:10 sent=0");
}

TEST_F(GiveUpTest, OutputBufferThatNeverDrainsEndsWithCode7) {
  Hooks.OnKitExit = ReportEnd;
  FossilDoubleOutputEmpty(false);
  EXPECT_EXIT(SendChar(7), ::testing::ExitedWithCode(7), "kit exit at 14:06:10 sent=0");
}

}  // namespace
