// The clock: manual for tests, started and sped up by the environment;
// delays and the idle wait follow it.
#include "clock.h"

#include <gtest/gtest.h>

#include "console.h"
#include "idle.h"
#include "platform_fixture.h"
#include "test_controls.h"

namespace {

int SecondsOfDay(DosTime t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

class ClockTest : public TempDirTest {
 public:
  void TearDown() override {
    TempDirTest::TearDown();
    HostClockReal();
  }
};

TEST_F(ClockTest, ManualClockStandsUntilAdvancedAndRollsOverMidnight) {
  HostClockManual(DosDate{1999, 12, 31, 5}, DosTime{23, 59, 58, 50});
  DosTime t = GetTime();
  EXPECT_EQ(SecondsOfDay(t), 23 * 3600 + 59 * 60 + 58);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(GetTime().hundredths, 50);  // no time passes by itself
  HostClockAdvance(1490);
  t = GetTime();
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.hundredths, 99);
  HostClockAdvance(10);
  DosDate d = GetDate();
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.day_of_week, 6);  // a Saturday
  EXPECT_EQ(SecondsOfDay(GetTime()), 0);
}

TEST_F(ClockTest, DelayAndIdleWaitAdvanceTheManualClock) {
  HostUseAnonymousImage();
  HostClockManual(DosDate{2024, 2, 28, 3}, DosTime{10, 0, 0, 25});
  ConsoleDelay(1500);
  DosTime t = GetTime();
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.hundredths, 75);
  IdleWait();  // to the next change of the second, at once
  t = GetTime();
  EXPECT_EQ(t.second, 2);
  EXPECT_EQ(t.hundredths, 0);
  IdleWait();
  EXPECT_EQ(GetTime().second, 3);
}

TEST_F(ClockTest, StartAndRateComeFromTheEnvironment) {
  HostUseAnonymousImage();
  SetEnv("VOK_CLOCK_START", "08:30:00");
  SetEnv("VOK_CLOCK_RATE", "100");
  HostClockReal();
  DosTime start = GetTime();
  EXPECT_EQ(start.hour, 8);
  EXPECT_EQ(start.minute, 30);
  ConsoleDelay(20000);  // 20 s of the program's time, 0.2 s of real time
  int later = SecondsOfDay(GetTime());
  EXPECT_GE(later, 8 * 3600 + 30 * 60 + 20);
  // The idle wait ends at the next change of the second, not at its bound
  // of one real second (100 seconds here); the margin is for a busy
  // machine, where a wake-up comes some real milliseconds late.
  for (int i = 0; i < 3; ++i) {
    int before = SecondsOfDay(GetTime());
    IdleWait();
    EXPECT_LE(SecondsOfDay(GetTime()), before + 50);
  }
  DosDate today = GetDate();
  EXPECT_GE(today.year, 2020);
}

}  // namespace
