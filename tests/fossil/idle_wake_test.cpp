// The idle wait of a door that watches a caller's line ("fd:N" over a
// socket pair), on the real clock: with nothing happening it sleeps until
// the clock's second changes; a caller's byte, a hang-up, a key another
// writer types into the image, and a full line that drains each end it at
// once. "At once" is told apart from the second's change by starting right
// after one and making the event happen 300 ms later: a wait that ends
// with the event seen and the second unchanged was ended by the event.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "console.h"
#include "fossil/fossil_driver.h"
#include "host_tools.h"
#include "idle.h"
#include "line_support.h"
#include "test_controls.h"

namespace {

using namespace line_test;

struct Line {
  int door = -1;
  int caller = -1;
};

struct WakeCase {
  const char* name;
  std::function<void(Line&)> prepare;  // before the wait (may be empty)
  std::function<void(Line&)> event;    // from another thread, 300 ms in
  std::function<bool(Line&)> seen;     // the event is visible to the door
};

void PrintTo(const WakeCase& c, std::ostream* os) {
  *os << c.name;
}

void FillLine(Line&) {
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 10000; ++i) {
    if (WriteBlock(chunk) < chunk.size()) return;
  }
  FAIL() << "the line never filled";
}

const WakeCase kCases[] = {
    {"CallersByte", nullptr, [](Line& l) { ASSERT_EQ(write(l.caller, "k", 1), 1); },
     [](Line&) { return Ready(); }},
    {"HangUp", nullptr,
     [](Line& l) {
       close(l.caller);
       l.caller = -1;
     },
     [](Line&) { return !Carrier(); }},
    {"KeyFromAnotherWriter", nullptr, [](Line&) { ASSERT_TRUE(HostTypeKey('y', 0x15)); },
     [](Line&) { return ConsoleKeyPressed(); }},
    {"FullLineDrains", FillLine, [](Line& l) { Drain(l.caller); },
     [](Line&) { return (Status() & kFossilStatusOutputRoom) != 0; }},
};

class IdleWakeTest : public ::testing::TestWithParam<WakeCase> {
 protected:
  Line line;

  void SetUp() override {
    unsetenv("VOK_CLOCK_START");
    unsetenv("VOK_CLOCK_RATE");
    HostUseAnonymousImage();
    HostClockReal();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    line.door = sv[0];
    line.caller = sv[1];
    int small = 4096;
    setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(line.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    UseFossil(("fd:" + std::to_string(line.door)).c_str());
    ASSERT_EQ(Initialise(), kFossilSignature);
  }
  void TearDown() override {
    UseFossil(nullptr);
    close(line.door);
    if (line.caller >= 0) close(line.caller);
  }
};

// Returns just after the clock's second has changed.
DosTime AfterSecondChange() {
  DosTime start = GetTime();
  DosTime now = start;
  while (now.second == start.second) {
    usleep(1000);
    now = GetTime();
  }
  return now;
}

TEST_F(IdleWakeTest, NothingHappeningSleepsUntilTheSecondChanges) {
  for (int i = 0; i < 2; ++i) {
    DosTime before = AfterSecondChange();
    IdleWait();
    EXPECT_NE(GetTime().second, before.second) << "woke before the clock's second changed";
  }
}

TEST_P(IdleWakeTest, EventEndsTheWaitAtOnce) {
  const WakeCase& c = GetParam();
  if (c.prepare) c.prepare(line);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(c.seen(line)) << "seen before it happened";
  DosTime before = AfterSecondChange();
  std::thread other([&] {
    usleep(300000);
    c.event(line);
  });
  IdleWait();
  DosTime after = GetTime();
  bool seen = c.seen(line);
  other.join();
  EXPECT_TRUE(seen) << "the wait ended before the event";
  EXPECT_EQ(after.second, before.second) << "the wait ended only at the next second";
}

INSTANTIATE_TEST_SUITE_P(EachEvent, IdleWakeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
