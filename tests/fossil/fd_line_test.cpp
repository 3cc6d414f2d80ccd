// "fd:N" in-process over a socket pair: the door's end is N, the test
// plays the caller on the other end and the board that keeps N open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

class FdLineTest : public ::testing::Test {
 protected:
  int door = -1;    // the board's descriptor, handed to the door as fd:N
  int caller = -1;  // the caller's end
  int flags_before = 0;

  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
    flags_before = fcntl(door, F_GETFL);
    std::string setting = "fd:" + std::to_string(door);
    UseFossil(setting.c_str());
  }
  void TearDown() override {
    // Whatever the test did, the board's descriptor keeps its flags.
    EXPECT_EQ(fcntl(door, F_GETFL), flags_before);
    close(door);
    if (caller >= 0) close(caller);
    UseFossil(nullptr);
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(caller, s.data(), s.size()), (ssize_t)s.size());
  }
};

TEST_F(FdLineTest, ProbeTouchesNothingAndInitialisationTakesTheLine) {
  EXPECT_EQ(Call(kFossilInitialise, 0, kFossilProbePort), kFossilSignature);
  EXPECT_EQ(fcntl(door, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(Initialise(3), kFossilSignature);  // any port is the one line
  EXPECT_NE(fcntl(door, F_GETFD) & FD_CLOEXEC, 0);
  Type("z");
  EXPECT_TRUE(WaitUntil(
      [] { return Call(kFossilStatus, 0, kFossilProbePort) & kFossilStatusReceiveReady; }));
  EXPECT_EQ(Call(kFossilReceiveWait, 0, 7), 'z');
}

TEST_F(FdLineTest, StatusLooksWithoutTaking) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  uint16_t idle = Status();
  EXPECT_EQ(idle & (kFossilStatusCarrier | kFossilStatusOutputEmpty | 0x0008),
            kFossilStatusCarrier | kFossilStatusOutputEmpty | 0x0008);
  EXPECT_FALSE(idle & kFossilStatusReceiveReady);

  Type(std::string("a\0\xFF", 3));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Ready());
  EXPECT_EQ(Call(kFossilReceiveWait), 'a');
  EXPECT_EQ(Call(kFossilReceiveWait), 0);
  EXPECT_EQ(Call(kFossilReceiveWait), 0xFF);
  EXPECT_FALSE(Ready());

  // Bytes the door has not received stay in the socket for the board.
  Type("bcd");
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Call(kFossilReceiveWait), 'b');
  EXPECT_TRUE(Ready());
  EXPECT_EQ(Drain(door), "cd");
}

TEST_F(FdLineTest, OutputEmptyOnlyOnceTheCallerHasTheBytes) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  EXPECT_EQ(WriteBlock("hello"), 5);
  EXPECT_EQ(Call(kFossilTransmitNoWait, '!'), 1);
  EXPECT_FALSE(OutputEmpty());
  EXPECT_EQ(Drain(caller), "hello!");
  EXPECT_TRUE(OutputEmpty());
}

// Over TCP, whose buffer takes part of a block when it fills.
TEST(FdLineTcpTest, BlockWriteTakesWhatFitsAndNeverWaits) {
  auto [door, caller] = TcpPair();
  ASSERT_GE(door, 0);
  int flags_before = fcntl(door, F_GETFL);
  UseFossil(("fd:" + std::to_string(door)).c_str());
  ASSERT_EQ(Initialise(), kFossilSignature);
  std::string sent;
  std::string block(4000, 0);
  int partial = 0;
  // Offer blocks until the socket is full: one call takes part of its
  // block, and then the line takes nothing at all.
  for (int round = 0; round < 100000; ++round) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((sent.size() + i) * 7);
    uint16_t taken = WriteBlock(block);
    ASSERT_LE(taken, block.size());
    sent += block.substr(0, taken);
    if (taken > 0 && taken < block.size()) ++partial;
    if (taken == 0) break;
  }
  EXPECT_GE(partial, 1);
  EXPECT_FALSE(Status() & 0x2000);  // no room
  EXPECT_EQ(WriteBlock("x"), 0);
  EXPECT_EQ(Call(kFossilTransmitNoWait, 'x'), 0);
  EXPECT_FALSE(OutputEmpty());
  EXPECT_TRUE(Carrier());
  // Every byte taken arrives once, in order; the refused ones never do.
  EXPECT_EQ(ReadCount(caller, sent.size()), sent);
  EXPECT_EQ(Drain(caller), "");
  EXPECT_TRUE(WaitUntil([] { return OutputEmpty(); }));
  EXPECT_EQ(WriteBlock("after"), 5);
  EXPECT_EQ(Drain(caller), "after");
  EXPECT_EQ(fcntl(door, F_GETFL), flags_before);
  close(door);
  close(caller);
  UseFossil(nullptr);
}

TEST_F(FdLineTest, CarrierDropsWhenTheCallerHangsUpWithBytesUnread) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  Type("xy");
  ASSERT_TRUE(Ready());
  close(caller);
  caller = -1;
  uint16_t status = Status();
  EXPECT_FALSE(status & kFossilStatusCarrier);
  EXPECT_TRUE(status & kFossilStatusReceiveReady);
  EXPECT_EQ(Call(kFossilReceiveWait), 'x');
  EXPECT_EQ(Call(kFossilReceiveWait), 'y');
  EXPECT_FALSE(Ready());
  EXPECT_FALSE(Carrier());
  // Nothing will come any more: receive answers at once instead of waiting.
  EXPECT_EQ(Call(kFossilReceiveWait) & 0xFF00, 0x8000);
  EXPECT_EQ(WriteBlock("gone"), 0);
}

TEST_F(FdLineTest, FailedWriteCountsAsLostCarrier) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  ASSERT_EQ(shutdown(caller, SHUT_RD), 0);
  EXPECT_EQ(WriteBlock("lost"), 0);
  EXPECT_FALSE(Carrier());
  EXPECT_EQ(Call(kFossilTransmitNoWait, 'x'), 0);
}

// Settings that load no driver: initialisation, probe or port, does not
// answer 1954h and no carrier is reported.
TEST(FossilChoiceTest, NoDriverWithoutALine) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  TempDir dir{"fossil"};
  std::string plain = dir / "plain";
  close(open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  int closed = fcntl(0, F_DUPFD_CLOEXEC, 200);  // a number nobody holds
  close(closed);
  const std::string settings[] = {
      "",  // FOSSIL empty
      "fd:" + std::to_string(closed),
      "fd:",
      "fd:3x",
      "telnet:" + std::to_string(closed),
      "telnet:" + std::to_string(pipe_fds[0]),  // not a socket
      "serial:" + (dir / "missing").string(),
      "serial:" + plain,  // not a terminal
      "serial:",
      "modem",
  };
  for (const std::string& s : settings) {
    SCOPED_TRACE("FOSSIL=" + s);
    UseFossil(s.c_str());
    EXPECT_NE(Call(kFossilInitialiseExtended, 0, kFossilProbePort), kFossilSignature);
    EXPECT_NE(Call(kFossilInitialise, 0, kFossilProbePort), kFossilSignature);
    EXPECT_NE(Initialise(0), kFossilSignature);
    EXPECT_FALSE(Carrier());
  }
  UseFossil(nullptr);
  EXPECT_NE(Call(kFossilInitialiseExtended, 0, kFossilProbePort), kFossilSignature);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
