// VOK_CHARSET=utf8 on every kind of line: the PC's bytes 80h-FFh reach the
// caller as UTF-8, the caller's UTF-8 reaches the door as PC codes, and
// the FOSSIL's counts and status stay in PC bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <string>
#include <vector>

#include "fossil/fossil_driver.h"
#include "fossil/utf8_codec.h"
#include "line_support.h"
#include "text/cp437.h"

namespace {

using namespace line_test;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct ReadCase {
  const char* name;
  std::string line;  // what the caller's terminal sends
  std::string pc;    // the codes the door receives
};

// Every case is whole: nothing more is needed to read it to its end.
const ReadCase kReadCases[] = {
    {"ascii and control codes pass", "Y\r\x1B[A\x7F", "Y\r\x1B[A\x7F"},
    {"two-byte letters", "\xC3\xBF\xC3\xBC\xC3\x9F", Bytes({0x98, 0x81, 0xE1})},
    {"three-byte block and line glyphs", "\xE2\x96\x88\xE2\x95\x90\xE2\x94\x80",
     Bytes({0xDB, 0xCD, 0xC4})},
    {"no-break space is FFh", "\xC2\xA0", Bytes({0xFF})},
    {"a character without a PC form", "\xE2\x82\xAC", "?"},
    {"a four-byte character is one byte", "\xF0\x9F\x98\x80!", "?!"},
    {"glyphs of control codes stay out of the control range", "\xE2\x98\xBA\xE2\x8C\x82", "??"},
    {"C1 controls have no PC form", "\xC2\x85", "?"},
    {"stray continuation bytes",
     "\x80\xBF"
     "a",
     "??a"},
    {"overlong forms", "\xC0\x80\xC1\xBF\xE0\x80\x80", "???????"},
    {"surrogate", "\xED\xA0\x80", "???"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF5", "?????"},
    {"a sequence broken off by another character", "\xE2\x96Y\xC3N", "?Y?N"},
    {"bytes no form uses",
     "\xFE\xFF"
     "b",
     "??b"},
};

std::string DecodeAll(const std::string& line) {
  std::string pc;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(line.data());
  size_t left = line.size();
  while (left > 0) {
    Utf8Read next = Utf8ReadCode(at, left, true);
    if (next.length == 0 || next.length > left) return pc + "<stuck>";
    pc.push_back(static_cast<char>(next.code));
    at += next.length;
    left -= next.length;
  }
  return pc;
}

TEST(Utf8CodecTest, ReadsEachCharacterAsItsPcCode) {
  for (const ReadCase& c : kReadCases) EXPECT_EQ(DecodeAll(c.line), c.pc) << c.name;
}

TEST(Utf8CodecTest, IncompleteSequenceWaitsUnlessTheLineEnded) {
  for (const std::string& cut : {Bytes({0xC3}), Bytes({0xE2, 0x96}), Bytes({0xF0, 0x9F, 0x98})}) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(cut.data());
    EXPECT_EQ(Utf8ReadCode(b, cut.size(), false).length, 0) << cut.size();
    Utf8Read ended = Utf8ReadCode(b, cut.size(), true);
    EXPECT_EQ(ended.length, cut.size());
    EXPECT_EQ(ended.code, '?');
  }
}

TEST(Utf8CodecTest, LineFormsAreTheViewsGlyphs) {
  const std::pair<int, std::string> known[] = {
      {0xDB, "\xE2\x96\x88"}, {0xB0, "\xE2\x96\x91"},       {0xE1, "\xC3\x9F"},
      {0x81, "\xC3\xBC"},     {0xFF, "\xC2\xA0"},           {0x1B, "\x1B"},
      {0x7F, "\x7F"},         {0x00, std::string(1, '\0')},
  };
  for (auto& [code, form] : known) {
    uint8_t out[kUtf8MaxLineForm];
    size_t n = Utf8LineForm(static_cast<uint8_t>(code), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), form) << code;
  }
  // Every PC byte 80h-FFh reads back as itself but for the glyphs shared
  // with ASCII-range codes (none in code page 437).
  for (int code = 0x80; code < 0x100; ++code) {
    uint8_t out[kUtf8MaxLineForm];
    size_t n = Utf8LineForm(static_cast<uint8_t>(code), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), Cp437Utf8(static_cast<uint8_t>(code)));
    Utf8Read back = Utf8ReadCode(out, n, false);
    EXPECT_EQ(back.length, n);
    EXPECT_EQ(back.code, code);
  }
}

// One kind of line under the layer; the test plays the caller.
enum class Kind { kFdSocket, kTelnet, kSerial, kConnect };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kFdSocket:
      return "fd_socket";
    case Kind::kTelnet:
      return "telnet";
    case Kind::kSerial:
      return "serial";
    case Kind::kConnect:
      return "connect";
  }
  return "?";
}

class Utf8LineTest : public ::testing::TestWithParam<Kind> {
 protected:
  int door = -1;
  int caller = -1;

  void SetUp() override {
    setenv("VOK_CHARSET", "utf8", 1);
    if (GetParam() == Kind::kSerial) {
      int slave = -1;
      ASSERT_EQ(openpty(&caller, &slave, nullptr, nullptr, nullptr), 0);
      fcntl(caller, F_SETFD, FD_CLOEXEC);
      std::string path = ttyname(slave);
      close(slave);
      UseFossil(("serial:" + path).c_str());
    } else if (GetParam() == Kind::kConnect) {
      // The board listens; the door connects when the driver is chosen.
      int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(listen(listener, 1), 0);
      ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
      UseFossil(("connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str());
      ASSERT_EQ(Initialise(), kFossilSignature);
      caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      close(listener);
      ASSERT_GE(caller, 0);
      return;
    } else {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      door = sv[0];
      caller = sv[1];
      std::string kind = GetParam() == Kind::kTelnet ? "telnet:" : "fd:";
      UseFossil((kind + std::to_string(door)).c_str());
    }
    ASSERT_EQ(Initialise(), kFossilSignature);
    if (GetParam() == Kind::kTelnet) {
      // The driver's own requests: WILL ECHO, WILL SGA, DO SGA.
      ASSERT_EQ(ReadCount(caller, 9).size(), 9u);
    }
  }
  void TearDown() override {
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
    UseFossil(nullptr);
    unsetenv("VOK_CHARSET");
  }
  // A telnet client doubles the data byte FFh.
  void Type(const std::string& s) {
    std::string wire;
    for (char c : s) {
      wire.push_back(c);
      if (GetParam() == Kind::kTelnet && c == '\xFF') wire.push_back(c);
    }
    ASSERT_EQ(write(caller, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  }
  // Receives `count` codes, each once status says one waits.
  std::string ReceiveCodes(size_t count) {
    std::string got;
    while (got.size() < count &&
           WaitUntil([] { return Ready(); }, std::chrono::milliseconds(3000))) {
      got.push_back(static_cast<char>(Call(kFossilReceiveWait)));
    }
    return got;
  }
  // Whether the test holds the door's end, to see what is left in it.
  bool SeesDoorEnd() const { return door >= 0; }
  // Bytes still in the door's end of a socket.
  int Unread() const {
    int n = -1;
    if (door >= 0) ioctl(door, FIONREAD, &n);
    return n;
  }
};

TEST_P(Utf8LineTest, TypedCharactersArriveAsPcCodesWholeOrSplitAnywhere) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    Type(c.line);
    EXPECT_EQ(ReceiveCodes(c.pc.size()), c.pc);
    EXPECT_FALSE(Ready());
    for (size_t split = 1; split < c.line.size(); ++split) {
      SCOPED_TRACE(split);
      Type(c.line.substr(0, split));
      // Whatever the door already finds whole, it may take now.
      std::string got;
      while (Ready()) got.push_back(static_cast<char>(Call(kFossilReceiveWait)));
      Type(c.line.substr(split));
      got += ReceiveCodes(c.pc.size() - got.size());
      EXPECT_EQ(got, c.pc);
    }
  }
}

TEST_P(Utf8LineTest, HalfACharacterIsNotWaitingAndStaysInTheLine) {
  Type("\xE2\x96");
  usleep(50000);
  EXPECT_FALSE(Ready());
  EXPECT_FALSE(Ready());
  // A socket shows the bytes without giving them up.
  if (SeesDoorEnd()) {
    EXPECT_EQ(Unread(), 2);
  }
  Type("\x88Y");
  EXPECT_EQ(ReceiveCodes(2), Bytes({0xDB, 'Y'}));
  if (SeesDoorEnd()) {
    EXPECT_EQ(Unread(), 0);
  }
}

TEST_P(Utf8LineTest, TypedAheadCharactersStayInTheLine) {
  Type("\xC3\xBC\xC3\xA9xyz");
  EXPECT_EQ(ReceiveCodes(1), Bytes({0x81}));
  if (SeesDoorEnd()) {
    EXPECT_EQ(Unread(), 5);  // no byte beyond the character received
  }
  EXPECT_EQ(ReceiveCodes(4), Bytes({0x82, 'x', 'y', 'z'}));
}

TEST_P(Utf8LineTest, HangUpCutsTheSequenceToAQuestionMark) {
  Type("A\xE2\x96");
  EXPECT_EQ(ReceiveCodes(1), "A");
  usleep(50000);
  EXPECT_FALSE(Ready());
  close(caller);
  caller = -1;
  ASSERT_TRUE(WaitUntil([] { return !Carrier(); }, std::chrono::milliseconds(3000)));
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Call(kFossilReceiveWait), '?');
  EXPECT_FALSE(Ready());
  EXPECT_EQ(Call(kFossilReceiveWait) & kFossilReceiveTimeout, kFossilReceiveTimeout);
}

TEST_P(Utf8LineTest, WrittenPcBytesGoOutAsUtf8AndCountAsPcBytes) {
  std::string pc = "\x1B[0;1;37;44m\r\n";
  for (int code = 0x80; code < 0x100; ++code) pc.push_back(static_cast<char>(code));
  pc += "ok\x07";
  std::string expected = "\x1B[0;1;37;44m\r\n";
  for (int code = 0x80; code < 0x100; ++code) expected += Cp437Utf8(static_cast<uint8_t>(code));
  expected += "ok\x07";
  EXPECT_EQ(WriteBlock(pc), pc.size());
  EXPECT_EQ(Call(kFossilTransmitNoWait, 0xDB), 1);
  expected += "\xE2\x96\x88";
  EXPECT_EQ(ReadCount(caller, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Utf8LineTest,
                         ::testing::Values(Kind::kFdSocket, Kind::kTelnet, Kind::kSerial,
                                           Kind::kConnect),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// TCP takes part of a block when its buffer fills: the count is in PC
// bytes, a character cut by the buffer is finished before anything else,
// and the output empties only once it is.
TEST(Utf8LineTcpTest, PartlyTakenBlocksCountPcBytesAndFinishCutCharacters) {
  setenv("VOK_CHARSET", "utf8", 1);
  auto [door, caller] = TcpPair();
  ASSERT_GE(door, 0);
  UseFossil(("fd:" + std::to_string(door)).c_str());
  ASSERT_EQ(Initialise(), kFossilSignature);
  // 3-byte glyphs with a 2-byte one between them, so that a full buffer
  // cuts some character.
  std::string block;
  for (int i = 0; i < 4000; ++i) block += i % 7 ? "\xDB" : "\x81";
  std::string pc_taken;  // the PC bytes the driver reported taken, in order
  std::string wire;      // what reached the caller
  bool partial = false;
  for (int round = 0; round < 400 && !partial; ++round) {
    std::string rest = block;
    uint16_t n = WriteBlock(rest);
    partial = n < rest.size();
    // After a partial take the rest follows, while the caller reads slowly.
    for (;;) {
      pc_taken += rest.substr(0, n);
      rest.erase(0, n);
      if (rest.empty()) break;
      if (n == 0) {
        EXPECT_FALSE(OutputEmpty());
        wire += Drain(caller, 1);
      }
      n = WriteBlock(rest);
    }
  }
  ASSERT_TRUE(partial) << "the socket never filled";
  ASSERT_TRUE(WaitUntil([&] {
    wire += Drain(caller, 20);
    return OutputEmpty();
  }));
  wire += Drain(caller, 20);
  // The wire is the glyphs of every PC byte taken, in order, and nothing else.
  std::string expected;
  for (char c : pc_taken) expected += c == '\xDB' ? "\xE2\x96\x88" : "\xC3\xBC";
  EXPECT_EQ(wire.size(), expected.size());
  EXPECT_TRUE(wire == expected);
  close(door);
  close(caller);
  UseFossil(nullptr);
  unsetenv("VOK_CHARSET");
}

// The settings that leave the line in code page 437, and the one warning.
TEST(Utf8LineSettingTest, OtherSettingsSendBytesAsTheyAreAndUnknownOnesWarn) {
  struct Setting {
    const char* value;  // nullptr: unset
    bool warns;
  };
  const Setting settings[] = {
      {nullptr, false}, {"", false}, {"cp437", false}, {"latin1", true}, {"UTF-8", true}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.value ? s.value : "(unset)");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir errors("fossil");
    int err = open((errors / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Waiter door;
    support::Environment env = {{"TAKE", "2"}};
    if (s.value) env["VOK_CHARSET"] = s.value;
    door.Start("fd:3", {{3, sv[0]}, {2, err}}, env);
    close(sv[0]);
    close(err);
    EXPECT_EQ(ReadCount(sv[1], kGreeting.size()), kGreeting);  // FFh unchanged
    ASSERT_EQ(write(sv[1], "\xC3\xBF", 2), 2);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Received(), "\xC3\xBF");
    std::string warning = ReadFile(errors / "stderr");
    if (s.warns) {
      EXPECT_NE(warning.find("fossil_line_waiter: VOK_CHARSET="), std::string::npos) << warning;
      EXPECT_NE(warning.find(s.value), std::string::npos) << warning;
    } else {
      EXPECT_EQ(warning, "");
    }
    close(sv[1]);
  }
}

TEST(Utf8LineSettingTest, Utf8GreetsInUtf8AndTakesWholeCharacters) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Waiter door;
  door.Start("fd:3", {{3, sv[0]}}, {{"TAKE", "2"}, {"VOK_CHARSET", "utf8"}});
  close(sv[0]);
  const std::string greeting = "hi\xC2\xA0 \xC2\xA0\xC2\xA0!\r\n";
  EXPECT_EQ(ReadCount(sv[1], greeting.size()), greeting);
  ASSERT_EQ(write(sv[1], "\xC3\xBF\xE2\x96\x88", 5), 5);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received(), Bytes({0x98, 0xDB}));
  close(sv[1]);
}

}  // namespace

namespace {

// A client that negotiates everything in its first packet, then types:
// only the typed characters reach the door, as PC codes, whether the
// packet comes whole or one byte per write.
TEST(Utf8LineSettingTest, NegotiationNeverReachesTheDoorWholeOrByteByByte) {
  auto cmd = [](int verb, int option) { return Bytes({0xFF, verb, option}); };
  std::string packet;
  for (int option : {0, 24, 31, 39, 42}) packet += cmd(0xFB, option) + cmd(0xFD, option);
  packet += Bytes({0xFF, 0xFA, 31, 0, 0xFF, 0xFF, 0, 25, 0xFF, 0xF0});    // window size
  packet += Bytes({0xFF, 0xFA, 24, 0}) + "ANSI" + Bytes({0xFF, 0xF0});    // terminal type
  packet += Bytes({0xFF, 0xFA, 42, 1}) + ";UTF-8" + Bytes({0xFF, 0xF0});  // charset
  packet += "ok\xC3" + cmd(0xF1, 0).substr(0, 2) + "\xBF\xE2\x96\x88";  // a NOP inside a character
  const std::string typed = Bytes({'o', 'k', 0x98, 0xDB});
  for (bool byte_by_byte : {false, true}) {
    SCOPED_TRACE(byte_by_byte ? "byte by byte" : "whole");
    auto [door_end, caller] = TcpPair();
    ASSERT_GE(door_end, 0);
    int one = 1;
    setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Waiter door;
    door.Start("telnet:3", {{3, door_end}}, {{"TAKE", "4"}, {"VOK_CHARSET", "utf8"}});
    close(door_end);
    if (byte_by_byte) {
      for (char c : packet) {
        ASSERT_EQ(write(caller, &c, 1), 1);
        usleep(1000);
      }
    } else {
      ASSERT_EQ(write(caller, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
    }
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Received(), typed);
    close(caller);
  }
}

}  // namespace
