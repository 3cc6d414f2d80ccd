// What the probed BIOS, DOS and multiplex services answer per VOK_PROBE,
// the CRT status port, the timer vector and the heap limit.
#include <gtest/gtest.h>

#include "dos_process.h"
#include "heap.h"
#include "host_tools.h"
#include "interrupts.h"
#include "test_controls.h"

namespace {

// Puts the questions a DOS program would ask to the emulated interrupts and ports and checks the
// registers that come back. Call makes one interrupt call with ES and DI preset to known values,
// so a call nobody answers can be told by their being unchanged. Answers depend on the probe
// string, set before the call and cleared in TearDown, and on bytes of the machine image, which
// tests read and write directly. The clock, timer hook and heap limit also outlast a test, so the
// tests that change them put them back.
CpuRegisters Call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  CpuRegisters r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = 0x1111;
  r.di = 0x2222;
  CallInterrupt(vector, r);
  return r;
}

// The three display probes in their order, as the door's video detection
// asks them: which one answers first.
const char* FirstAdapterAnswer() {
  // An adapter that answers puts the function number back in AL. The first match returns, so the
  // order of the three decides the name.
  if ((Call(0x10, 0x1C00, 0, 0x0007).ax & 0xFF) == 0x1C) return "VGA";
  if ((Call(0x10, 0x1200, 0x0032).ax & 0xFF) == 0x12) return "MCGA";
  // CX goes in as 0xFFFF, and any change to it counts as an answer.
  if (Call(0x10, 0x1200, 0x0010, 0xFFFF).cx != 0xFFFF) return "EGA";
  return "none";
}

class ProbesTest : public ::testing::Test {
 protected:
  void SetUp() override { HostUseAnonymousImage(); }
  void TearDown() override { HostSetProbes(""); }
};

TEST_F(ProbesTest, DisplayAdapterAnswers) {
  struct {
    const char* probes;
    const char* answer;
  } cases[] = {{"", "VGA"},
               {"vga", "VGA"},
               {"mcga", "MCGA"},
               {"ega", "EGA"},
               {"cga", "none"},
               {"mono", "none"},
               {"netware,ega,share", "EGA"}};
  // No probes at all means VGA, and the last row finds the adapter's name between unrelated
  // entries.
  for (const auto& c : cases) {
    HostSetProbes(c.probes);
    EXPECT_STREQ(FirstAdapterAnswer(), c.answer) << c.probes;
  }
}

TEST_F(ProbesTest, VideoModeComesFromTheBiosDataArea) {
  CpuRegisters r = Call(0x10, 0x0F00);
  EXPECT_EQ(r.ax, 0x5003);  // 80 columns, mode 3
  // Changed behind the service's back: the next answer must come from memory, not from a
  // remembered mode.
  HostImage()[0x449] = 7;
  EXPECT_EQ(Call(0x10, 0x0F00).ax & 0xFF, 7);
}

TEST_F(ProbesTest, VideoBiosCursorIsTheOneInTheBiosDataArea) {
  Call(0x10, 0x0200, 0x0000, 0, 0x0B2C);  // row 11, column 44 of page 0
  EXPECT_EQ(HostImage()[0x450], 0x2C);
  EXPECT_EQ(HostImage()[0x451], 0x0B);
  HostImage()[0x450] = 5;
  // Row 0x0B is left from the first call, column 5 from the direct store.
  EXPECT_EQ(Call(0x10, 0x0300).dx, 0x0B05);
  Call(0x10, 0x0200, 0x0100, 0, 0x0102);  // page 1 leaves page 0 alone
  // Each page has two bytes, column then row, so page 1 starts at 0x450 + 2.
  EXPECT_EQ(HostImage()[0x452], 0x02);
  EXPECT_EQ(HostImage()[0x450], 5);
}

TEST_F(ProbesTest, DosVersionAndOs2) {
  // The minor number is binary: 0x1606 is 6.22 and 0x1E03 is 3.30. os2 alone gives 20.10, and an
  // explicit dos= replaces that.
  struct {
    const char* probes;
    uint16_t ax;  // AL major, AH minor
  } cases[] = {{"", 0x1606},
               {"dos=5.0", 0x0005},
               {"dos=3.30", 0x1E03},
               {"os2", 0x0A14},
               {"os2,dos=20.30", 0x1E14}};
  for (const auto& c : cases) {
    HostSetProbes(c.probes);
    EXPECT_EQ(Call(0x21, 0x3000).ax, c.ax) << c.probes;
    DosVersion v = GetDosVersion();
    EXPECT_EQ(v.major, c.ax & 0xFF) << c.probes;
    EXPECT_EQ(v.minor, c.ax >> 8) << c.probes;
  }
}

TEST_F(ProbesTest, DesqviewInstallationCheckAndBuffer) {
  HostSetProbes("");
  EXPECT_EQ(Call(0x21, 0x2B01, 0, 0x4445, 0x5351).ax & 0xFF, 0xFF);
  CpuRegisters none = Call(0x10, 0xFE00);
  EXPECT_EQ(none.es, 0x1111);  // nobody answers: unchanged
  EXPECT_EQ(none.di, 0x2222);
  // The value is segment:offset in hex and comes back in ES:DI.
  HostSetProbes("desqview=B123:0040");
  EXPECT_NE(Call(0x21, 0x2B01, 0, 0x4445, 0x5351).ax & 0xFF, 0xFF);
  CpuRegisters dv = Call(0x10, 0xFE00);
  EXPECT_EQ(dv.es, 0xB123);
  EXPECT_EQ(dv.di, 0x0040);
}

TEST_F(ProbesTest, NetwareShareAndTimeSlice) {
  HostSetProbes("");
  EXPECT_EQ(Call(0x21, 0xDC00).ax & 0xFF, 0);
  // The meaning of AL turns round between services: 0xFF here says present, while in the DESQview
  // check it says absent.
  EXPECT_NE(Call(0x2F, 0x1000).ax & 0xFF, 0xFF);
  HostSetProbes("netware,share");
  EXPECT_NE(Call(0x21, 0xDC00).ax & 0xFF, 0);
  EXPECT_EQ(Call(0x2F, 0x1000).ax & 0xFF, 0xFF);
  EXPECT_EQ(Call(0x2F, 0x1680).ax & 0xFF, 0);
  CpuRegisters retry = Call(0x21, 0x440B, 0, 3, 1);
  EXPECT_FALSE(retry.carry);
}

TEST_F(ProbesTest, RetracePortFollowsTheClockEvenWhenItStandsStill) {
  // With the clock standing still, only the reads themselves can move the retrace on; a program
  // polling for it would otherwise hang.
  HostClockManual(DosDate{2024, 1, 1, 1}, DosTime{12, 0, 0, 0});
  bool vertical_seen = false, vertical_cleared = false, horizontal_toggles = false;
  uint8_t previous = ReadPort(0x3DA);
  for (int i = 0; i < 20000; ++i) {
    uint8_t s = ReadPort(0x3DA);
    EXPECT_EQ(s & ~0x09, 0);
    if (s & 0x08) vertical_seen = true;
    if ((previous & 0x08) && !(s & 0x08)) vertical_cleared = true;
    // Bit 0 is compared only outside the vertical retrace, so a change that comes with bit 3 does
    // not count as a horizontal one.
    if (!(s & 0x08) && ((s ^ previous) & 0x01)) horizontal_toggles = true;
    previous = s;
  }
  EXPECT_TRUE(vertical_seen);
  EXPECT_TRUE(vertical_cleared);
  EXPECT_TRUE(horizontal_toggles);
  EXPECT_EQ(ReadPort(0x3BA), 0xFF);
  // TearDown resets the probes but not the clock.
  HostClockReal();
}

int g_hooked_ticks = 0;
FarAddress g_old_timer;
// Passing the call on is what keeps the machine's tick count running while the hook is in place.
void CountingHandler() {
  ++g_hooked_ticks;
  ChainInterrupt(g_old_timer);
}

TEST_F(ProbesTest, TimerChainReachesTheMachinesOwnHandler) {
  // Read before hooking; afterwards the vector leads to CountingHandler, which would then chain to
  // itself without end.
  g_old_timer = GetInterruptVector(0x08);
  HookTimerInterrupt(CountingHandler);
  FarAddress hooked = GetInterruptVector(0x08);
  EXPECT_FALSE(hooked.segment == g_old_timer.segment && hooked.offset == g_old_timer.offset);
  uint32_t* ticks = reinterpret_cast<uint32_t*>(HostImage() + 0x46C);
  *ticks = 0x1800AF;  // the last tick before midnight
  // The first tick takes 0x1800AF to midnight: the count returns to 0 and the byte at 0x470 is
  // set. The second makes the count 1.
  ChainInterrupt(hooked);
  ChainInterrupt(hooked);
  EXPECT_EQ(g_hooked_ticks, 2);
  EXPECT_EQ(*ticks, 1u);
  EXPECT_EQ(HostImage()[0x470], 1);  // midnight passed
  // Takes the hook out, so later ticks no longer reach the counter.
  HookTimerInterrupt(nullptr);
}

TEST(HeapTest, LimitCapsWhatCanBeTaken) {
  HostHeapLimit(10000);
  EXPECT_EQ(HeapLargestFree(), 10000u);
  void* a = HeapTake(4000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapLargestFree(), 6000u);
  // One byte more than the 6000 left: refused with null, and nothing is taken.
  EXPECT_EQ(HeapTake(6001), nullptr);
  // The caller passes the size again, and the whole 4000 returns to the limit.
  HeapRelease(a, 4000);
  EXPECT_EQ(HeapLargestFree(), 10000u);
  HostHeapLimit(3999);
  EXPECT_EQ(HeapTake(4000), nullptr);
  // Lifts the cap for whatever runs next in this process.
  HostHeapLimit(0xFFFFFFFFu);
  void* b = HeapTake(4000);
  EXPECT_NE(b, nullptr);
  HeapRelease(b, 4000);
}

}  // namespace
