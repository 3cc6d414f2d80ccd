// The key wait, the sysop keys and the time, inactivity and carrier watch.
#include <stdio.h>

#include <vector>

#include "door_fixture.h"
#include "host_tools.h"

using namespace doorkit;

namespace {

size_t BellsSent() {
  size_t n = 0;
  for (size_t i = 0; i < FossilDoubleSentCount(); ++i) n += FossilDoubleSent()[i] == 7;
  return n;
}

// Exit procedure of the death tests: what the program looked like as it
// ended, on stderr for the parent to match.
ExitProcedure previous_exit = nullptr;
void ReportAtExit() {
  ExitProc = previous_exit;
  DosTime t = GetTime();
  fprintf(stderr, "end local=%d bells=%zu time=%02d:%02d:%02d left=%d\n", Session.LocalMode,
          BellsSent(), t.hour, t.minute, t.second, Session.TimeLeft);
}
void InstallReport() {
  previous_exit = ExitProc;
  ExitProc = ReportAtExit;
}

// Caller bytes that arrive once the clock reaches a time of day.
uint32_t arrival_seconds = 0;
std::vector<uint8_t> arriving;
void DeliverOnTime(const FossilCallRecord&) {
  if (!arriving.empty() && ClockSeconds() >= arrival_seconds) {
    std::vector<uint8_t> bytes;
    bytes.swap(arriving);
    FossilDoubleReceive(bytes.data(), bytes.size());
  }
}
void CallerTypesAt(uint32_t seconds, uint8_t byte) {
  arrival_seconds = seconds;
  arriving.assign(1, byte);
  FossilDoubleOnCall(DeliverOnTime);
}

// A local key typed once the clock reaches a time of day; the idle
// procedure is the default one.
uint32_t local_key_seconds = 0;
void IdleThenTypeLocalKey() {
  ReleaseTimeSlice();
  if (local_key_seconds != 0 && ClockSeconds() >= local_key_seconds) {
    HostTypeKey('L', 0x26);
    local_key_seconds = 0;
  }
}

constexpr uint32_t At(uint32_t h, uint32_t m, uint32_t s) {
  return h * 3600 + m * 60 + s;
}

using KeyInputTest = KitTest;

TEST_F(KeyInputTest, FirstCheckTakesAMinuteAndLaterOnlyMinuteChangesDo) {
  Session.TimeLeft = 30;
  WatchCall();
  EXPECT_EQ(Session.TimeLeft, 29);
  HostClockAdvance(29000);  // 10:00:59
  WatchCall();
  EXPECT_EQ(Session.TimeLeft, 29);
  HostClockAdvance(1000);  // 10:01:00
  WatchCall();
  EXPECT_EQ(Session.TimeLeft, 28);
}

TEST_F(KeyInputTest, OneMinuteLeftEndsAtTheFirstCheck) {
  Session.TimeLeft = 1;
  EXPECT_EXIT(WatchCall(), ::testing::ExitedWithCode(2), "");
}

void WarnedAt() {
  fprintf(stderr, "W%d ", Session.TimeLeft);
}

TEST_F(KeyInputTest, TimeWarningAtTwoOneAndZeroThenExitTwo) {
  Session.TimeLeft = 4;
  Hooks.OnTimeWarning = WarnedAt;
  InstallReport();
  EXPECT_EXIT(
      {
        for (int i = 0; i < 10; ++i) {
          WatchCall();
          HostClockAdvance(60000);
        }
      },
      ::testing::ExitedWithCode(2), "^W2 W1 W0 end local=0 bells=0 time=10:03:30 left=0\n$");
}

TEST_F(KeyInputTest, IdleCallerHearsOneBellThenThreeAndIsSentAway) {
  InstallReport();
  // Minutes 10:01 to 10:04 are the first four changes of the wait, 10:05
  // the fifth; the goodbye takes a second.
  EXPECT_EXIT(GetKey(), ::testing::ExitedWithCode(3),
              "^end local=0 bells=4 time=10:05:01 left=54\n$");
}

TEST_F(KeyInputTest, WarningBellComesAtTheFourthMinuteChange) {
  CallerTypesAt(At(10, 3, 59), 'a');
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(BellsSent(), 0u);
  CallerTypesAt(At(10, 7, 59), 'b');  // 10:04 to 10:07: four changes
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(BellsSent(), 1u);
  EXPECT_EQ(CallWatch.InactivityLeft, 1);
}

TEST_F(KeyInputTest, EveryKeyWaitStartsTheInactivityCountAgain) {
  // Three key waits of four minute changes each: a warning bell each time,
  // but no end.
  for (uint32_t minute : {4u, 8u, 12u}) {
    CallerTypesAt(At(10, minute, 5), 'k');
    EXPECT_EQ(GetKey(), 'k');
  }
  EXPECT_EQ(BellsSent(), 3u);
  EXPECT_EQ(Session.TimeLeft, 60 - 13);
}

TEST_F(KeyInputTest, MinutesSpentWritingAreNotInactive) {
  for (int i = 0; i < 10; ++i) {
    WatchCall();
    HostClockAdvance(60000);
  }
  EXPECT_EQ(CallWatch.InactivityLeft, 5);
  EXPECT_EQ(BellsSent(), 0u);
  EXPECT_EQ(Session.TimeLeft, 50);
}

TEST_F(KeyInputTest, MinuteChangeAtOnePmCountsOneInactiveMinute) {
  HostClockManual(kTestDate, {12, 59, 58, 0});
  CallerTypesAt(At(13, 0, 1), 'k');
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(CallWatch.InactivityLeft, 4);
  EXPECT_EQ(Session.TimeLeft, 58);  // 12:59 at the first check, then 13:00
}

TEST_F(KeyInputTest, LocalModeNeverCountsInactivityNorCallsTheDriver) {
  Session.LocalMode = true;
  Hooks.OnIdle = IdleThenTypeLocalKey;
  local_key_seconds = At(10, 10, 30);
  EXPECT_EQ(GetKey(), 'L');
  EXPECT_EQ(ClockSeconds(), At(10, 10, 30));
  EXPECT_EQ(Session.TimeLeft, 60 - 11);
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_FALSE(CharWaiting());
  EXPECT_TRUE(Carrier());
}

TEST_F(KeyInputTest, TheWaitGivesTheTimeAwayBetweenPolls) {
  CallerTypesAt(At(10, 0, 40), 'x');
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(ClockSeconds(), At(10, 0, 40));
  // Ten seconds of waiting: each idle covers a clock second, so only a few
  // status calls per second reach the driver.
  EXPECT_LT(FossilDoubleCallCount(), 60u);
}

TEST_F(KeyInputTest, CallerBytesComeBackAsTheyAre) {
  const uint8_t bytes[] = {0, 255, 13, 'A', 7};
  FossilDoubleReceive(bytes, sizeof bytes);
  for (uint8_t expected : bytes) EXPECT_EQ(GetKey(), expected);
  // Every byte was taken with function 02h on the door's port.
  size_t receives = 0;
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) {
    const FossilCallRecord& call = FossilDoubleCall(i);
    if (call.regs.ah == kFossilReceiveWait) {
      ++receives;
      EXPECT_EQ(call.regs.dx, Session.CommPort);
    }
  }
  EXPECT_EQ(receives, sizeof bytes);
}

TEST_F(KeyInputTest, ReceiveAndStatusUseTheDoorsPort) {
  Session.CommPort = 3;
  const uint8_t byte = 'p';
  FossilDoubleReceive(&byte, 1);
  EXPECT_TRUE(CharWaiting());
  EXPECT_EQ(GetKey(), 'p');
  EXPECT_FALSE(CharWaiting());
  ASSERT_GT(FossilDoubleCallCount(), 0u);
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) EXPECT_EQ(FossilDoubleCall(i).regs.dx, 3);
}

TEST_F(KeyInputTest, LocalKeyWinsOverAWaitingCallerByte) {
  const uint8_t byte = 'c';
  FossilDoubleReceive(&byte, 1);
  HostTypeKey('l', 0x26);
  EXPECT_EQ(GetKey(), 'l');
  EXPECT_TRUE(CharWaiting());  // the caller's byte stayed in the driver
  EXPECT_EQ(GetKey(), 'c');
}

struct SysopCase {
  const char* name;
  bool local;
  bool snoop_before;
  std::vector<uint8_t> scan_codes;  // each typed as 0 + scan code
  bool snoop_after;
  bool status_on;
  uint8_t page;
  bool drawn;  // rows 24-25 show the grey status line
};

class SysopKeyTest : public KitTest, public ::testing::WithParamInterface<SysopCase> {};

TEST_P(SysopKeyTest, IsConsumedAndActedOn) {
  const SysopCase& c = GetParam();
  Session.LocalMode = c.local;
  Kit.SnoopOn = c.snoop_before;
  for (uint8_t scan : c.scan_codes) ASSERT_TRUE(HostTypeKey(0, scan));
  HostTypeKey('z', 0x2C);
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_EQ(Kit.SnoopOn, c.snoop_after);
  EXPECT_EQ(Kit.StatusLineOn, c.status_on);
  EXPECT_EQ(StatusLine.Page, c.page);
  EXPECT_EQ(Pc().AttrAt(24, 1) == 0x70 && Pc().AttrAt(25, 80) == 0x70, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SysopKeyTest,
    ::testing::Values(
        SysopCase{"F1", false, true, {0x3B}, true, true, 1, true},
        SysopCase{"F9", false, true, {0x43}, true, true, 9, true},
        SysopCase{"F3ThenF10", false, true, {0x3D, 0x44}, true, false, 10, false},
        SysopCase{
            "ArrowsAndHome", false, true, {0x48, 0x50, 0x4B, 0x4D, 0x47}, true, false, 1, false},
        SysopCase{"AltDRemote", false, true, {0x20}, false, false, 1, true},
        SysopCase{"AltDTwiceRemote", false, true, {0x20, 0x20}, true, false, 1, true},
        SysopCase{"AltDLocalWithSnoopOff", true, false, {0x20}, true, false, 1, true},
        SysopCase{"AltDTwiceLocal", true, true, {0x20, 0x20}, true, false, 1, true}),
    [](const ::testing::TestParamInfo<SysopCase>& info) { return std::string(info.param.name); });

TEST_F(KeyInputTest, SysopKeyRestartsTheInactivityCount) {
  // Three idle minutes, a sysop key, three more: never down to the bell.
  Hooks.OnIdle = [] {
    ReleaseTimeSlice();
    uint32_t now = ClockSeconds();
    if (now == At(10, 3, 30)) HostTypeKey(0, 0x48);
    if (now == At(10, 6, 30)) HostTypeKey('q', 0x10);
  };
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(CallWatch.InactivityLeft, 2);
  EXPECT_EQ(BellsSent(), 0u);
}

void DropCarrier() {
  ReleaseTimeSlice();
  if (ClockSeconds() >= At(10, 0, 33)) FossilDoubleSetCarrier(false);
}

void DropCarrierAfterFirstBlock(const FossilCallRecord& call) {
  if (call.regs.ah == kFossilWriteBlock) FossilDoubleSetCarrier(false);
}

TEST_F(KeyInputTest, CarrierLostWhileWaitingEndsLocally) {
  Hooks.OnIdle = DropCarrier;
  InstallReport();
  EXPECT_EXIT(GetKey(), ::testing::ExitedWithCode(1), "^end local=1 bells=0 time=10:00:33");
}

TEST_F(KeyInputTest, CarrierLostWhileWritingEndsLocally) {
  FossilDoubleBlockLimit(2);
  FossilDoubleOnCall(DropCarrierAfterFirstBlock);
  InstallReport();
  EXPECT_EXIT(WriteLine(Color{0, 7, 0}, "a text the line no longer takes"),
              ::testing::ExitedWithCode(1), "^end local=1 bells=0");
}

TEST_F(KeyInputTest, CarrierLostWithoutWaitingEndsAtTheNextCheck) {
  FossilDoubleSetCarrier(false);
  InstallReport();
  EXPECT_EXIT(WatchCall(), ::testing::ExitedWithCode(1), "^end local=1");
}

TEST_F(KeyInputTest, FiveSecondStepsAndMinutesCallTheirHooks) {
  static int five = 0, minutes = 0;
  five = minutes = 0;
  Hooks.OnFiveSeconds = [] { ++five; };
  Hooks.OnMinute = [] { ++minutes; };
  for (int i = 0; i < 60; ++i) {  // 10:00:30 to 10:01:29
    WatchCall();
    HostClockAdvance(1000);
  }
  EXPECT_EQ(five, 12);
  EXPECT_EQ(minutes, 2);
}

}  // namespace
