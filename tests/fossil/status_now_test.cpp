// The status answers for the moment it is asked, on each driver over a
// local socket pair: a byte the caller sent is seen by the very next
// status, a hang-up too (also with a byte left unread), and "output empty"
// follows every write, also after it was last seen empty.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

struct DriverCase {
  const char* name;
  const char* kind;  // the FOSSIL setting before ":N"
};

class StatusNowTest : public ::testing::TestWithParam<DriverCase> {
 protected:
  int door = -1;
  int caller = -1;

  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
    UseFossil((std::string(GetParam().kind) + ":" + std::to_string(door)).c_str());
    ASSERT_EQ(Initialise(), kFossilSignature);
    Drain(caller, 20);  // a telnet line's opening requests
    ASSERT_TRUE(OutputEmpty());
  }
  void TearDown() override {
    UseFossil(nullptr);
    close(door);
    if (caller >= 0) close(caller);
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(caller, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
};

TEST_P(StatusNowTest, ACallersByteIsSeenAtTheNextStatus) {
  for (char c : std::string("ab\x7F")) {
    ASSERT_FALSE(Ready());
    Type(std::string(1, c));
    EXPECT_TRUE(Ready()) << "byte " << int(c);
    EXPECT_TRUE(Ready()) << "asked again";
    EXPECT_EQ(Call(kFossilReceiveWait), static_cast<uint8_t>(c));
  }
  EXPECT_FALSE(Ready());
  EXPECT_TRUE(Carrier());
}

TEST_P(StatusNowTest, AHangUpIsSeenAtTheNextStatusWithABytesUnread) {
  EXPECT_TRUE(Carrier());
  Type("z");
  ASSERT_TRUE(Ready());
  close(caller);
  caller = -1;
  uint16_t status = Status();
  EXPECT_FALSE(status & kFossilStatusCarrier);
  EXPECT_TRUE(status & kFossilStatusReceiveReady) << "the unread byte is still there";
  EXPECT_EQ(Call(kFossilReceiveWait), 'z');
  EXPECT_FALSE(Ready());
  EXPECT_FALSE(Carrier());
}

TEST_P(StatusNowTest, OutputEmptyFollowsEveryWrite) {
  for (const std::string text : {"first", "second", "x"}) {
    ASSERT_EQ(WriteBlock(text), text.size());
    EXPECT_FALSE(OutputEmpty()) << text;
    EXPECT_FALSE(OutputEmpty()) << text << ", asked again";
    EXPECT_EQ(Drain(caller, 20), text);
    EXPECT_TRUE(OutputEmpty()) << text;
    EXPECT_TRUE(OutputEmpty()) << text << ", asked again";
  }
  ASSERT_EQ(Call(kFossilTransmitNoWait, '!'), 1);
  EXPECT_FALSE(OutputEmpty());
  EXPECT_EQ(Drain(caller, 20), "!");
  EXPECT_TRUE(OutputEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachDriver, StatusNowTest,
                         ::testing::Values(DriverCase{"fd", "fd"}, DriverCase{"telnet", "telnet"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
