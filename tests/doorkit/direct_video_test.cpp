// Direct video: cells written straight into text memory, blocks copied and
// scrolled, boxes painted, with and without the CGA retrace wait.
#include "doorkit/direct_video.h"

#include <array>
#include <string>

#include "door_fixture.h"
#include "doorkit/door.h"
#include "heap.h"

using namespace doorkit;

namespace {

// The screen as 2000 words (character low, attribute high), row by row.
using Screen = std::array<uint16_t, 2000>;

// Column and row count from 1, and the column comes first, the reverse of the (row, col) order
// that Pc() takes. Cell (80, 24) is word 23 * 80 + 79 = 1919 and (1, 25) is word 1920, so text
// that runs over a row's end goes on in the next word. Callers must stay within 80 by 25, as the
// index is not checked.
uint16_t& At(Screen& s, int col, int row) {
  return s[(row - 1) * 80 + (col - 1)];
}

Screen ReadScreen() {
  Screen s;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // The shift binds tighter than the |, so the attribute is in the high byte before the two
      // are joined.
      At(s, col, row) = static_cast<uint16_t>(Pc().CharAt(row, col) | Pc().AttrAt(row, col) << 8);
    }
  }
  return s;
}

// Every cell different from its neighbours, in character and attribute.
Screen FillPattern() {
  // Writes the pattern to the screen and returns the same cells as the base for a test's expected
  // screen. The characters run from '!' to 'z' and include no blank, so a blank found later was
  // written by the call under test.
  Screen s;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint8_t ch = static_cast<uint8_t>('!' + (row * 80 + col) % 90);
      // The cast keeps the low byte: row 25, column 80 gives 480, stored as 224.
      uint8_t attr = static_cast<uint8_t>(row * 16 + col);
      At(s, col, row) = static_cast<uint16_t>(ch | attr << 8);
      Pc().WriteText(row, col, std::string(1, static_cast<char>(ch)), attr);
    }
  }
  return s;
}

class DirectVideoTest : public DoorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Set after the base class has started the kit, so that the parameter is the value in force
    // when the test body runs.
    Environment.CgaSnow = GetParam();
  }
};

TEST_P(DirectVideoTest, FastWriteContinuesOnTheNextRow) {
  Screen want = FillPattern();
  FastWrite(79, 24, 0x1E, "ABCD");
  At(want, 79, 24) = 0x1E00 | 'A';
  At(want, 80, 24) = 0x1E00 | 'B';
  At(want, 1, 25) = 0x1E00 | 'C';
  At(want, 2, 25) = 0x1E00 | 'D';
  EXPECT_EQ(ReadScreen(), want);
}

TEST_P(DirectVideoTest, FastWriteCharsKeepsTheAttributes) {
  Screen want = FillPattern();
  FastWriteChars(79, 24, "wxyz");
  At(want, 79, 24) = (At(want, 79, 24) & 0xFF00) | 'w';
  At(want, 80, 24) = (At(want, 80, 24) & 0xFF00) | 'x';
  At(want, 1, 25) = (At(want, 1, 25) & 0xFF00) | 'y';
  At(want, 2, 25) = (At(want, 2, 25) & 0xFF00) | 'z';
  EXPECT_EQ(ReadScreen(), want);
}

struct Block {
  uint8_t x1, y1, x2, y2, to_x, to_y;
};

TEST_P(DirectVideoTest, CopyBlockOntoAnOverlappingTargetIsAsWithASeparateOne) {
  const Block blocks[] = {
      {1, 2, 80, 23, 1, 1},      // scrolling up
      {1, 1, 80, 22, 1, 2},      // scrolling down
      {5, 5, 20, 10, 8, 7},      // down and to the right
      {8, 7, 23, 12, 5, 5},      // up and to the left
      {30, 3, 30, 20, 30, 4},    // one column
      {10, 10, 40, 10, 20, 10},  // within one row
  };
  for (const Block& b : blocks) {
    Screen before = FillPattern();
    Screen want = before;
    // The source cells come from `before`, not from `want`: with overlapping blocks `want` may
    // already hold a moved cell where the next source cell lies.
    for (int y = b.y1; y <= b.y2; ++y) {
      for (int x = b.x1; x <= b.x2; ++x)
        At(want, b.to_x + (x - b.x1), b.to_y + (y - b.y1)) = At(before, x, y);
    }
    uint32_t free_before = HeapLargestFree();
    CopyBlock(b.x1, b.y1, b.x2, b.y2, b.to_x, b.to_y);
    EXPECT_EQ(ReadScreen(), want) << int(b.x1) << "," << int(b.y1) << " to " << int(b.to_x) << ","
                                  << int(b.to_y);
    EXPECT_EQ(HeapLargestFree(), free_before);  // the buffer lives for the call only
  }
}

TEST_P(DirectVideoTest, ScrollUpKeepsTheStatusRowsAndTheLastRowsAttributes) {
  Screen before = FillPattern();
  Screen want = before;
  for (int row = 1; row <= 22; ++row) {
    for (int col = 1; col <= 80; ++col) At(want, col, row) = At(before, col, row + 1);
  }
  // The freed row gets blanks in the low byte and keeps its own old attributes; it does not take
  // those of row 24.
  for (int col = 1; col <= 80; ++col) At(want, col, 23) = (At(before, col, 23) & 0xFF00) | ' ';
  ScrollUp(1, 1, 80, 23);
  EXPECT_EQ(ReadScreen(), want);
}

TEST_P(DirectVideoTest, TooLittleHeapCopiesNothingAndScrollLosesARow) {
  const uint32_t block_bytes = 80 * 22 * 2;  // rows 2-23
  Screen before = FillPattern();
  // The block needs 80 * 22 * 2 = 3520 bytes, and the limit of 3519 is one too few. The fixture's
  // TearDown lifts the limit again.
  HostHeapLimit(block_bytes - 1);
  CopyBlock(1, 2, 80, 23, 1, 1);
  EXPECT_EQ(ReadScreen(), before);

  Screen want = before;
  // Without the buffer rows 1-22 stay where they are, but row 23 is still blanked, so its text is
  // lost.
  for (int col = 1; col <= 80; ++col) At(want, col, 23) = (At(before, col, 23) & 0xFF00) | ' ';
  ScrollUp(1, 1, 80, 23);
  EXPECT_EQ(ReadScreen(), want);

  HostHeapLimit(block_bytes);
  CopyBlock(1, 2, 80, 23, 1, 1);
  // With exactly 3520 bytes the copy works again. The assignment yields `want` itself, which gives
  // At the lvalue it needs.
  EXPECT_EQ(At(want = ReadScreen(), 1, 1), At(before, 1, 2));
}

TEST_P(DirectVideoTest, ABlockOfMoreThan64KiBCopiesNothing) {
  // 255 x 255 cells are 130050 bytes, more than one heap block can hold;
  // a 16-bit size would wrap to 64514 and the copy would overrun it.
  Screen before = FillPattern();
  CopyBlock(1, 1, 255, 255, 2, 1);
  EXPECT_EQ(ReadScreen(), before);
}

TEST_P(DirectVideoTest, PaintBoxFillsTheWholeRectangle) {
  // The expected attribute is written out, background * 16 + foreground (15 on 1 is 0x1F), so that
  // the check does not lean on MakeAttr.
  const struct {
    uint8_t x1, y1, x2, y2, fore, back, attr;
  } boxes[] = {
      {1, 24, 80, 25, 0, 7, 0x70},  // the status rows
      {10, 5, 20, 9, 15, 1, 0x1F},
      {3, 3, 4, 4, 14, 4, 0x4E},     // no interior
      {40, 12, 40, 16, 7, 0, 0x07},  // one column
  };
  for (const auto& b : boxes) {
    Screen want = FillPattern();
    for (int y = b.y1; y <= b.y2; ++y) {
      for (int x = b.x1; x <= b.x2; ++x) At(want, x, y) = static_cast<uint16_t>(b.attr << 8 | ' ');
    }
    PaintBox(b.x1, b.y1, b.x2, b.y2, b.fore, b.back);
    EXPECT_EQ(ReadScreen(), want) << int(b.x1) << "," << int(b.y1) << "-" << int(b.x2) << ","
                                  << int(b.y2);
  }
}

INSTANTIATE_TEST_SUITE_P(RetraceWait, DirectVideoTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "cga_snow" : "plain"; });

TEST(RepeatCharTest, CountsAbove80GiveOneCharacter) {
  const struct {
    uint8_t count;
    size_t length;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {79, 79}, {80, 80}, {81, 1}, {255, 1}};
  for (const auto& c : cases) {
    String r = RepeatChar(c.count, '-');
    EXPECT_EQ(std::string(r.CStr()), std::string(c.length, '-')) << int(c.count);
  }
}

// A background above 7 is not masked: 9 * 16 + 14 gives 0x9E, with the top bit set.
TEST(MakeAttrTest, ForegroundLowBackgroundHigh) {
  EXPECT_EQ(MakeAttr(0, 7), 0x70);
  EXPECT_EQ(MakeAttr(15, 1), 0x1F);
  EXPECT_EQ(MakeAttr(12, 0), 0x0C);
  EXPECT_EQ(MakeAttr(14, 9), 0x9E);
}

}  // namespace
