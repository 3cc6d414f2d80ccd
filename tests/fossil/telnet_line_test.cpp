// "telnet:N" in-process over a socket pair: commands and negotiation come
// out of the input, data bytes stay in the socket until received, FFh is
// doubled on output.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

const std::string kIac = "\xFF";
std::string Cmd(int verb, int option) {
  return kIac + static_cast<char>(verb) + static_cast<char>(option);
}
const int WILL = 0xFB, WONT = 0xFC, DO = 0xFD, DONT = 0xFE;
// What the driver asks for when the port is initialised.
const std::string kOpening = Cmd(WILL, 1) + Cmd(WILL, 3) + Cmd(DO, 3);

class TelnetLineTest : public ::testing::Test {
 protected:
  int door = -1;
  int caller = -1;

  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
    std::string setting = "telnet:" + std::to_string(door);
    UseFossil(setting.c_str());
  }
  void TearDown() override {
    close(door);
    if (caller >= 0) close(caller);
    UseFossil(nullptr);
  }
  void Open() {
    ASSERT_EQ(Initialise(), kFossilSignature);
    ASSERT_EQ(ReadCount(caller, kOpening.size()), kOpening);
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(caller, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Receives while status says a data byte waits.
  std::string ReceiveAll() {
    std::string got;
    while (Ready()) got.push_back(static_cast<char>(Call(kFossilReceiveWait)));
    return got;
  }
  size_t Unread() {
    int n = 0;
    ioctl(door, FIONREAD, &n);
    return static_cast<size_t>(n);
  }
};

TEST_F(TelnetLineTest, ProbeSendsNothingInitialisationAsksForCharacterMode) {
  EXPECT_EQ(Call(kFossilInitialiseExtended, 0, kFossilProbePort), kFossilSignature);
  EXPECT_EQ(Drain(caller), "");
  EXPECT_EQ(Initialise(), kFossilSignature);
  EXPECT_EQ(Initialise(1), kFossilSignature);  // asked once only
  EXPECT_EQ(Drain(caller), kOpening);
}

// The same input whole, one byte at a time and cut at every offset gives
// the same data bytes and the same answers: the filter keeps its state
// between reads.
TEST_F(TelnetLineTest, InputSplitAnywhereGivesTheSameBytes) {
  const std::string input = std::string("a") + Cmd(DO, 1) + Cmd(WILL, 3) + "b\r" +
                            std::string(1, '\0') + "c\r\n" + kIac + kIac + "d" + Cmd(WILL, 31) +
                            kIac + "\xFA\x1F" + std::string("\0\x50\0\x18", 4) + kIac + kIac +
                            kIac + "\xF0" + "e" + kIac + "\xF1" + "\r\rf" + Cmd(DO, 24) + "\r";
  const std::string data = std::string("ab\rc\r\xFF") + "de\r\rf\r";
  const std::string answers = Cmd(DONT, 31) + Cmd(WONT, 24);

  std::vector<std::vector<std::string>> ways;
  ways.push_back({input});
  std::vector<std::string> bytes;
  for (char c : input) bytes.push_back(std::string(1, c));
  ways.push_back(bytes);
  for (size_t cut = 1; cut < input.size(); ++cut) {
    ways.push_back({input.substr(0, cut), input.substr(cut)});
  }
  for (const auto& parts : ways) {
    SCOPED_TRACE("first part " + std::to_string(parts[0].size()) + " of " +
                 std::to_string(parts.size()));
    UseFossil(("telnet:" + std::to_string(door)).c_str());
    Open();
    std::string got;
    for (const std::string& part : parts) {
      Type(part);
      got += ReceiveAll();
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(Drain(caller, 5), answers);
    EXPECT_EQ(Unread(), 0u);
  }
}

TEST_F(TelnetLineTest, StatusTakesOnlyTheCommandsInFrontOfData) {
  Open();
  Type(Cmd(WILL, 31) + "x" + Cmd(DO, 24) + "y");
  EXPECT_TRUE(Ready());
  EXPECT_EQ(Unread(), 5u);  // x, IAC DO 24, y
  EXPECT_TRUE(Ready());
  EXPECT_EQ(Unread(), 5u);
  EXPECT_EQ(Call(kFossilReceiveWait), 'x');
  EXPECT_EQ(Unread(), 4u);  // receive took x alone
  EXPECT_EQ(Drain(caller), Cmd(DONT, 31));
  EXPECT_EQ(Call(kFossilReceiveWait), 'y');
  EXPECT_EQ(Drain(caller), Cmd(WONT, 24));

  // Commands alone leave nothing behind to wake the idle wait.
  Type(kIac + "\xF1" + Cmd(WONT, 31) + kIac);
  EXPECT_FALSE(Ready());
  EXPECT_EQ(Unread(), 0u);
  Type(kIac);  // the second half of an escaped FFh
  EXPECT_TRUE(Ready());
  EXPECT_EQ(Call(kFossilReceiveWait), 0xFF);
}

struct Negotiation {
  const char* what;
  std::string request;
  std::string answer;
};

TEST_F(TelnetLineTest, AnswersOnlyRequestsThatChangeAnOption) {
  const Negotiation cases[] = {
      {"client agrees to our echo", Cmd(DO, 1), ""},
      {"client agrees to suppress go-ahead", Cmd(WILL, 3) + Cmd(DO, 3), ""},
      {"terminal type refused", Cmd(DO, 24), Cmd(WONT, 24)},
      {"window size refused", Cmd(WILL, 31), Cmd(DONT, 31)},
      {"linemode refused", Cmd(WILL, 34), Cmd(DONT, 34)},
      {"binary refused both ways", Cmd(DO, 0) + Cmd(WILL, 0), Cmd(WONT, 0) + Cmd(DONT, 0)},
      {"refusal of a disabled option is not answered", Cmd(WONT, 31) + Cmd(DONT, 24), ""},
      {"client refuses our echo", Cmd(DONT, 1), ""},
      {"echo switched off after it was on", Cmd(DO, 1) + Cmd(DONT, 1), Cmd(WONT, 1)},
      {"echo asked again after it was off", Cmd(DONT, 1) + Cmd(DO, 1), Cmd(WILL, 1)},
      {"repeated agreement is not answered", Cmd(DO, 1) + Cmd(DO, 1) + Cmd(DO, 1), ""},
  };
  for (const Negotiation& c : cases) {
    SCOPED_TRACE(c.what);
    UseFossil(("telnet:" + std::to_string(door)).c_str());
    Open();
    Type(c.request + "k");
    EXPECT_EQ(ReceiveAll(), "k");
    EXPECT_EQ(Drain(caller, 5), c.answer);
  }
}

TEST_F(TelnetLineTest, OutputDoublesFfAndCountsTheDoorsBytes) {
  Open();
  EXPECT_EQ(WriteBlock("a\xFF"
                       "b"),
            3);
  EXPECT_EQ(Call(kFossilTransmitNoWait, 0xFF), 1);
  EXPECT_EQ(Drain(caller),
            "a\xFF\xFF"
            "b\xFF\xFF");
}

// Fills a TCP socket with FFh: each call reports door bytes. A full socket
// that cuts a doubled FFh in half still counts that byte as taken, and its
// second half goes out before anything else. Where a full socket stops
// depends on the machine's load, so fills with and without one plain byte
// in front take turns until one ends on such a cut (each fill has about
// even odds).
TEST(TelnetTcpTest, FullSocketCutsNoDoubledFf) {
  bool cut_seen = false;
  for (int fill = 0; fill < 12 && !cut_seen; ++fill) {
    const std::string block = (fill % 2 ? "a" : "") + std::string(3000, '\xFF');
    auto [door, caller] = TcpPair();
    ASSERT_GE(door, 0);
    UseFossil(("telnet:" + std::to_string(door)).c_str());
    ASSERT_EQ(Initialise(), kFossilSignature);
    std::string taken_bytes;
    for (int round = 0; round < 100000; ++round) {
      uint16_t taken = WriteBlock(block);
      ASSERT_LE(taken, block.size());
      taken_bytes += block.substr(0, taken);
      if (taken == 0) break;
    }
    EXPECT_FALSE(OutputEmpty());
    std::string doubled;
    for (char c : taken_bytes) doubled += c == '\xFF' ? std::string(2, c) : std::string(1, c);
    std::string wire = ReadCount(caller, kOpening.size() + doubled.size() - 1);
    wire += Drain(caller, 20);
    ASSERT_EQ(wire.substr(0, kOpening.size()), kOpening);
    wire.erase(0, kOpening.size());
    if (wire.size() + 1 == doubled.size()) cut_seen = true;
    for (int round = 0; round < 1000 && wire.size() < doubled.size(); ++round) {
      Status();  // pays what is owed
      wire += Drain(caller, 5);
    }
    EXPECT_EQ(wire, doubled);
    EXPECT_TRUE(WaitUntil([] { return OutputEmpty(); }));
    EXPECT_EQ(WriteBlock("z\xFF"), 2);
    EXPECT_EQ(Drain(caller), "z\xFF\xFF");
    close(door);
    close(caller);
  }
  EXPECT_TRUE(cut_seen);
  UseFossil(nullptr);
}

TEST_F(TelnetLineTest, CarrierStaysUntilThePeerCloses) {
  Open();
  Type(Cmd(WILL, 31) + "q");
  EXPECT_TRUE(Carrier());
  close(caller);
  caller = -1;
  uint16_t status = Status();
  EXPECT_FALSE(status & kFossilStatusCarrier);
  EXPECT_TRUE(status & kFossilStatusReceiveReady);
  EXPECT_EQ(Call(kFossilReceiveWait), 'q');
  EXPECT_EQ(Call(kFossilReceiveWait) & 0xFF00, 0x8000);
  EXPECT_EQ(WriteBlock("bye"), 0);
}

}  // namespace
