// The console on the machine image: cells, cursor, scrolling, colours, and
// the local keyboard read from the BIOS keyboard buffer.
#include "console.h"

#include <gtest/gtest.h>

#include <string>

#include "host_tools.h"
#include "machine.h"
#include "test_controls.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostSetProbes("vga");
    HostUseAnonymousImage();
  }

  static uint8_t* Cell(int col, int row, uint32_t base = 0xB8000) {
    return HostImage() + base + ((row - 1) * 80 + (col - 1)) * 2;
  }
  static std::string Row(int row, int from = 1, int count = 80) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(*Cell(c, row));
    return s;
  }
};

TEST_F(ConsoleTest, FreshMachineIsABootedColourPc) {
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoMode), 3);
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosVideoColumns), 80);
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoRowsLess1), 24);
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosEquipmentWord) & kEquipmentVideoMask, 0x20);
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead), 0x1E);
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardTail), 0x1E);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(PeekByte(kKeeperMailbox.segment, kKeeperMailbox.offset + i), 0);
  EXPECT_EQ(*Cell(1, 1), ' ');
  EXPECT_EQ(Cell(80, 25)[1], 0x07);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(ConsoleTest, WritesInTheCurrentColourAndKeepsTheCursorInTheBiosArea) {
  ConsoleSetBackground(1);
  ConsoleSetForeground(14);
  ConsoleGotoXY(10, 5);
  ConsoleWriteText("Hi");
  EXPECT_EQ(*Cell(10, 5), 'H');
  EXPECT_EQ(Cell(11, 5)[1], 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 12);
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosCursorPage0), 11);     // 0-based column
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosCursorPage0 + 1), 4);  // 0-based row
}

TEST_F(ConsoleTest, ControlCodesMoveTheCursorAndTheBellWritesNothing) {
  ConsoleGotoXY(5, 3);
  ConsoleWriteText("ab\x07");
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(*Cell(7, 3), ' ');
  ConsoleWriteText("\x08\x08X");  // back over both, without erasing
  EXPECT_EQ(Row(3, 5, 3), "Xb ");
  ConsoleWriteText("\n");
  EXPECT_EQ(ConsoleWhereX(), 6);  // line feed keeps the column
  EXPECT_EQ(ConsoleWhereY(), 4);
  ConsoleWriteText("\r");
  EXPECT_EQ(ConsoleWhereX(), 1);
  ConsoleWriteText("\x08");  // no further left than column 1
  EXPECT_EQ(ConsoleWhereX(), 1);
}

TEST_F(ConsoleTest, WrapsAfterColumn80AndScrollsPastRow25) {
  ConsoleWriteText("top");
  ConsoleGotoXY(79, 24);
  ConsoleWriteText("ABC");
  EXPECT_EQ(Row(24, 79, 2), "AB");
  EXPECT_EQ(*Cell(1, 25), 'C');
  EXPECT_EQ(ConsoleWhereY(), 25);
  ConsoleSetBackground(4);
  ConsoleGotoXY(80, 25);
  ConsoleWriteText("Z");  // the last cell: the screen moves up one line
  EXPECT_EQ(Row(1, 1, 3), "   ");
  EXPECT_EQ(Row(23, 79, 2), "AB");
  EXPECT_EQ(*Cell(1, 24), 'C');
  EXPECT_EQ(*Cell(80, 24), 'Z');
  EXPECT_EQ(*Cell(1, 25), ' ');
  EXPECT_EQ(Cell(1, 25)[1], 0x47);  // the new line is blank in the current colour
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 25);
  ConsoleWriteLine("x");
  EXPECT_EQ(*Cell(1, 24), 'x');
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
  ConsoleGotoXY(3, 4);
  const uint8_t outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {0, 0}, {255, 255}};
  for (const auto& p : outside) {
    ConsoleGotoXY(p[0], p[1]);
    EXPECT_EQ(ConsoleWhereX(), 3);
    EXPECT_EQ(ConsoleWhereY(), 4);
  }
  ConsoleGotoXY(80, 25);
  EXPECT_EQ(ConsoleWhereX(), 80);
  EXPECT_EQ(ConsoleWhereY(), 25);
}

TEST_F(ConsoleTest, ColoursFollowTheCrtRules) {
  struct {
    uint8_t start, back, fore, want;
  } cases[] = {
      {0x07, 0, 15, 0x0F},     {0x07, 1, 4, 0x14},
      {0x07, 9, 4, 0x14},       // background keeps its low three bits
      {0x07, 0, 16 + 2, 0x82},  // 16 and above: blink
      {0x8F, 2, 3, 0x23},       // a plain foreground clears the blink
  };
  for (const auto& c : cases) {
    ConsoleSetAttribute(c.start);
    ConsoleSetBackground(c.back);
    ConsoleSetForeground(c.fore);
    EXPECT_EQ(ConsoleAttribute(), c.want) << int(c.back) << "/" << int(c.fore);
  }
  ConsoleSetAttribute(0x1F);
  ConsoleSetBackground(6);
  EXPECT_EQ(ConsoleAttribute(), 0x6F);  // foreground untouched
}

TEST_F(ConsoleTest, ClearScreenAndClearToEndOfLine) {
  ConsoleWriteText("hello world");
  ConsoleSetAttribute(0x1E);
  ConsoleGotoXY(6, 1);
  ConsoleClearToEol();
  EXPECT_EQ(Row(1, 1, 7), "hello  ");
  EXPECT_EQ(Cell(5, 1)[1], 0x07);
  EXPECT_EQ(Cell(6, 1)[1], 0x1E);
  EXPECT_EQ(Cell(80, 1)[1], 0x1E);
  EXPECT_EQ(Cell(1, 2)[1], 0x07);  // the next row untouched
  EXPECT_EQ(ConsoleWhereX(), 6);
  ConsoleGotoXY(10, 10);
  ConsoleSetAttribute(0x20);
  ConsoleClearScreen();
  EXPECT_EQ(Row(1, 1, 5), "     ");
  EXPECT_EQ(Cell(1, 1)[1], 0x20);
  EXPECT_EQ(Cell(80, 25)[1], 0x20);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(ConsoleTest, MonochromeModeWritesAtB000) {
  PokeByte(kBiosDataSegment, kBiosVideoMode, 7);
  ConsoleWriteText("M");
  EXPECT_EQ(*Cell(1, 1, 0xB0000), 'M');
  EXPECT_EQ(*Cell(1, 1), ' ');
}

TEST(MonochromeBootTest, MonoProbeBootsAMonochromePc) {
  HostSetProbes("mono");
  HostUseAnonymousImage();
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoMode), 7);
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosEquipmentWord) & kEquipmentVideoMask,
            kEquipmentMonochrome);
  EXPECT_EQ(HostImage()[0xB0001], 0x07);
  EXPECT_EQ(HostImage()[0xB8000], 0);
  HostSetProbes("vga");
}

// The keyboard buffer as the BIOS keeps it.
class KeyboardTest : public ConsoleTest {};

TEST_F(KeyboardTest, KeysComeOutInOrderAndExtendedKeysAsZeroThenScan) {
  EXPECT_FALSE(ConsoleKeyPressed());
  ASSERT_TRUE(HostTypeKey('a', 0x1E));
  ASSERT_TRUE(HostTypeKey(0, 0x3B));  // F1
  ASSERT_TRUE(HostTypeKey('\r', 0x1C));
  EXPECT_EQ(PeekWord(kBiosDataSegment, 0x1E), 0x1E61);  // low byte character, high scan
  EXPECT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_TRUE(ConsoleKeyPressed());  // the scan code is still to come
  EXPECT_EQ(ConsoleReadKey(), 0x3B);
  EXPECT_EQ(ConsoleReadKey(), '\r');
  EXPECT_FALSE(ConsoleKeyPressed());
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead),
            PeekWord(kBiosDataSegment, kBiosKeyboardTail));
}

TEST_F(KeyboardTest, FullWhenOneMoreWouldMakeTheTailReachTheHead) {
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(HostTypeKey(static_cast<uint8_t>('A' + i), 0)) << i;
  EXPECT_FALSE(HostTypeKey('X', 0));
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardTail), 0x3C);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ConsoleReadKey(), 'A' + i);
  EXPECT_FALSE(ConsoleKeyPressed());
}

TEST_F(KeyboardTest, HeadAndTailWrapAroundTheEnd) {
  // Start with both near the end, as after many keys.
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, 0x3A);
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, 0x3A);
  for (char c : std::string("wxyz")) ASSERT_TRUE(HostTypeKey(static_cast<uint8_t>(c), 0));
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardTail), 0x22);
  EXPECT_EQ(PeekByte(kBiosDataSegment, 0x3C), 'x');
  EXPECT_EQ(PeekByte(kBiosDataSegment, 0x1E), 'y');
  std::string got;
  while (ConsoleKeyPressed()) got += static_cast<char>(ConsoleReadKey());
  EXPECT_EQ(got, "wxyz");
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead), 0x22);
  // Full across the wrap: 15 keys later the tail stands just behind the head.
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(HostTypeKey('k', 0));
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardTail), 0x20);
  EXPECT_FALSE(HostTypeKey('k', 0));
}

// Pointers no PC could have: walking from such a head never meets the tail
// and hands out memory as keys without end. The buffer is emptied once,
// reported once, and works as a fresh one afterwards.
TEST_F(KeyboardTest, PointersOddOrOutsideTheSlotsEmptyTheBufferOnce) {
  struct Case {
    uint16_t head, tail;
    bool repaired;
  };
  const Case cases[] = {
      {0x1E, 0x1E, false}, {0x3C, 0x1E, false},  {0x24, 0x22, false},  // as a PC has them
      {0x1E, 0x21, true},  {0x1F, 0x1E, true},                         // odd
      {0x1E, 0x50, true},  {0x1E, 0x3E, true},   {0x00, 0x00, true},   // outside the slots
      {0x1C, 0x1E, true},  {0xFFFE, 0x1E, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "head " << c.head << " tail " << c.tail);
    PokeWord(kBiosDataSegment, kBiosKeyboardHead, c.head);
    PokeWord(kBiosDataSegment, kBiosKeyboardTail, c.tail);
    for (uint16_t slot = 0x1E; slot < 0x3E; slot += 2) PokeWord(kBiosDataSegment, slot, 0x1C0D);
    bool pressed = ConsoleKeyPressed();
    uint16_t head = 0, tail = 0;
    EXPECT_EQ(ConsoleKeyboardRepaired(&head, &tail), c.repaired);
    if (!c.repaired) {
      EXPECT_EQ(pressed, c.head != c.tail);
      EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead), c.head);
      continue;
    }
    EXPECT_FALSE(pressed);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead), 0x1E);
    EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardTail), 0x1E);
    EXPECT_FALSE(ConsoleKeyboardRepaired(&head, &tail)) << "reported twice";
    ASSERT_TRUE(HostTypeKey('y', 0x15));
    EXPECT_EQ(ConsoleReadKey(), 'y');
    EXPECT_FALSE(ConsoleKeyPressed());
  }
}

// A key typed into a buffer with a wild tail lands in a slot.
TEST_F(KeyboardTest, TypingIntoAWildBufferStoresInTheFirstSlot) {
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, 0x0101);
  PokeWord(kBiosDataSegment, 0x0101, 0x5555);
  ASSERT_TRUE(HostTypeKey('q', 0x10));
  EXPECT_EQ(PeekWord(kBiosDataSegment, 0x0101), 0x5555);
  EXPECT_EQ(PeekWord(kBiosDataSegment, 0x1E), 0x1071);
  EXPECT_EQ(ConsoleReadKey(), 'q');
}

// Memory access: segment:offset wraps at 1 MiB; words are little-endian.
TEST(MachineTest, AddressesWrapAtOneMegabyte) {
  HostUseAnonymousImage();
  PokeWord(0xFFFF, 0x0010, 0x1234);  // FFFF:0010 is physical 0
  EXPECT_EQ(HostImage()[0], 0x34);
  EXPECT_EQ(HostImage()[1], 0x12);
  PokeWord(0xF000, 0xFFFF, 0xABCD);  // the top byte, then byte 0
  EXPECT_EQ(HostImage()[0xFFFFF], 0xCD);
  EXPECT_EQ(HostImage()[0], 0xAB);
  EXPECT_EQ(PeekWord(0xFFFF, 0x000F), 0xABCD);
  EXPECT_EQ(PeekByte(0x0040, 0x001A), HostImage()[0x41A]);
  uint8_t out[4] = {1, 2, 3, 4};
  CopyToMachine(0xFFFF, 0x000E, out, 4);  // physical FFFFE..1
  EXPECT_EQ(HostImage()[0xFFFFE], 1);
  EXPECT_EQ(HostImage()[1], 4);
  uint8_t back[4] = {};
  CopyFromMachine(back, 0xF000, 0xFFFE, 4);
  EXPECT_EQ(std::string(back, back + 4), std::string(out, out + 4));
  EXPECT_EQ(kKeeperMailbox.segment * 16 + kKeeperMailbox.offset, 0x10EC);
}

}  // namespace
