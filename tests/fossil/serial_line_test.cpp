// "serial:PATH" in-process over a pseudo-terminal pair: the door opens the
// terminal's path, the test plays the caller on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

// Checks a serial line's terminal modes, byte transfer, handshake switching, output status and
// hang-up. SetUp keeps just the master descriptor and selects the driver by the terminal's path;
// each test initialises the port itself, so the first can look at the line's modes beforehand.
// Modes are read back through the master, which also carries the caller's bytes both ways.
class SerialLineTest : public ::testing::Test {
 protected:
  int master = -1;
  std::string path;

  void SetUp() override {
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // The name has to be taken while the slave is still open; the string copies it out of
    // ttyname's static buffer.
    path = ttyname(slave);
    close(slave);
    UseFossil(("serial:" + path).c_str());
  }
  void TearDown() override {
    if (master >= 0) close(master);
    UseFossil(nullptr);
  }
  termios Line() {
    termios t{};
    EXPECT_EQ(tcgetattr(master, &t), 0);  // the master shows the terminal's modes
    return t;
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
};

TEST_F(SerialLineTest, RawEightBitsBothWays) {
  EXPECT_EQ(Call(kFossilInitialiseExtended, 0, kFossilProbePort), kFossilSignature);
  EXPECT_TRUE(Line().c_lflag & ICANON);  // the probe left the line alone
  ASSERT_EQ(Initialise(), kFossilSignature);
  termios t = Line();
  // With ISIG on, the 03h typed below would raise an interrupt instead of arriving as data, and
  // ICANON would hold bytes back until a line ends.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | IXON), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_TRUE(Carrier());

  // The explicit length 6 keeps the NUL and the 03h after it, where a plain literal would end at
  // the NUL.
  Type(std::string("hi\r\xFF\0\x03", 6));
  ASSERT_TRUE(WaitUntil([] { return Ready(); }));
  std::string got;
  while (got.size() < 6 && WaitUntil([] { return Ready(); }, std::chrono::milliseconds(2000))) {
    got.push_back(static_cast<char>(Call(kFossilReceiveWait)));
  }
  EXPECT_EQ(got, std::string("hi\r\xFF\0\x03", 6));
  EXPECT_FALSE(Ready());

  EXPECT_EQ(WriteBlock("ok\n\xFF"), 4);
  EXPECT_EQ(Call(kFossilTransmitNoWait, '\r'), 1);
  EXPECT_EQ(ReadCount(master, 5), "ok\n\xFF\r");
}

TEST_F(SerialLineTest, FlowControlSwitchesHardwareHandshake) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  EXPECT_EQ(Line().c_cflag & CRTSCTS, 0u);
  Call(kFossilFlowControl, kFossilFlowCtsRts);
  EXPECT_NE(Line().c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(Line().c_iflag & (IXON | IXOFF), 0u);
  Call(kFossilFlowControl, 0);
  EXPECT_EQ(Line().c_cflag & CRTSCTS, 0u);
}

TEST_F(SerialLineTest, OutputEmptyWhenTheFarSideHasReadEverything) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  EXPECT_TRUE(OutputEmpty());
  std::string sent;
  const std::string block(1000, 'x');
  // Writes until a call takes nothing; a partial take adds just its accepted prefix, so sent
  // matches what the master must read.
  for (int round = 0; round < 10000; ++round) {
    uint16_t taken = WriteBlock(block);
    sent += block.substr(0, taken);
    if (taken == 0) break;
  }
  EXPECT_FALSE(OutputEmpty());
  EXPECT_FALSE(Status() & 0x2000);
  EXPECT_EQ(ReadCount(master, sent.size()), sent);
  EXPECT_TRUE(WaitUntil([] { return OutputEmpty(); }));
}

TEST_F(SerialLineTest, CarrierDropsWhenTheFarSideGoesAway) {
  ASSERT_EQ(Initialise(), kFossilSignature);
  Type("q");
  ASSERT_TRUE(WaitUntil([] { return Ready(); }));
  EXPECT_TRUE(Carrier());
  close(master);
  // Keeps TearDown from closing the descriptor a second time.
  master = -1;
  EXPECT_FALSE(Carrier());
  EXPECT_EQ(WriteBlock("gone"), 0);
  // The q was never received, yet the high byte must be 80h; the low byte is masked out.
  EXPECT_EQ(Call(kFossilReceiveWait) & 0xFF00, 0x8000);
}

}  // namespace
