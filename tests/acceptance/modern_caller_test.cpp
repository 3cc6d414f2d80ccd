// Callers on today's terminals: a UTF-8 pane running Debian's telnet
// without any translator, and a scripted client that offers and requests
// every option such clients negotiate. The door runs with VOK_CHARSET=utf8
// on "telnet:3" and plays a yes/no prompt drawn with code page 437 glyphs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <set>
#include <thread>

#include "call_harness.h"

namespace acceptance {
namespace {

// One line of a frame: text at row 10 or 11 from column 5.
constexpr int kFrameRow = 10, kFrameCol = 5;
const std::string kTop[2] = {
    "\xDB\xB1 \x81"
    "ber \xE1 Sure? [Y/N] \xB1\xDB",
    "\xB0\xB2 \x81"
    "ber \xE1 Sure? [Y/N] \xB2\xB0"};
const std::string kBottom[2] = {"\xC4\xC4 \x84\x94\x9A \xAB\xAC \xF8\xFD \xC4\xC4",
                                "\xCD\xCD \x84\x94\x9A \xAB\xAC \xF8\xFD \xCD\xCD"};
const char* const kTopColour[2] = {"@X1E", "@X4F"};
const char* const kBottomColour[2] = {"@X02", "@X4A"};

// Two frames of a yes/no prompt, speed 40 (a pause of 300 clock ms).
std::string Prompt() {
  std::string p = "2\r\n40\r\n10\r\n5\r\n";
  for (int f = 0; f < 2; ++f) {
    p += std::string(kTopColour[f]) + kTop[f] + "@S\x0b\x05" + kBottomColour[f] + kBottom[f] +
         "\"\r\n";
  }
  return p;
}

// The glyphs of the prompt's characters as a UTF-8 terminal shows them.
std::string Utf8Of(uint8_t c) {
  static const std::map<uint8_t, std::string> kGlyphs = {
      {0x81, "\u00FC"}, {0x84, "\u00E4"}, {0x94, "\u00F6"}, {0x9A, "\u00DC"}, {0xAB, "\u00BD"},
      {0xAC, "\u00BC"}, {0xB0, "\u2591"}, {0xB1, "\u2592"}, {0xB2, "\u2593"}, {0xC4, "\u2500"},
      {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xF8, "\u00B0"}, {0xFD, "\u00B2"},
  };
  auto it = kGlyphs.find(c);
  if (it != kGlyphs.end()) return it->second;
  return c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                               : "<" + std::to_string(c) + ">";
}

// The keystroke a yes/no answer Y leaves, four times without the keeper.
const std::vector<uint16_t> kFourYes(4, 0x1559);

using support::Listener;

class ModernCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    env = scratch.Environment();
    env["VOK_CLOCK_RATE"] = "4";
    env["VOK_CHARSET"] = "utf8";
    env["FOSSIL"] = "telnet:3";
    scratch.WriteBoard();
    WriteFile(scratch.dir / "SURE.VYK", Prompt());
    ASSERT_EQ(RunToEnd("vokpc", {"reset"}, env, scratch.dir), 0);
  }

  Scratch scratch;
  std::map<std::string, std::string> env;
};

class Utf8Pane : public ModernCaller {
 protected:
  void SetUp() override {
    ModernCaller::SetUp();
    tmux = "env -u TMUX LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " +
           Quoted((scratch.dir / "tmux.sock").string());
  }
  void TearDown() override { Shell(tmux + " kill-server"); }
  int Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }
  std::string Capture() { return ShellOutput(tmux + " capture-pane -t caller -e -p"); }
  std::string tmux;
};

TEST_F(Utf8Pane, ShowsTheLocalScreensCharactersAndTypedLettersArriveAsPcCodes) {
  ASSERT_EQ(Shell("which telnet tmux"), 0) << "scripts/setup installs them";
  Image image(scratch.image);
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  ASSERT_EQ(Shell(tmux + " new-session -d -s caller -x 80 -y 25 " +
                  Quoted("telnet 127.0.0.1 " + std::to_string(listener.port()))),
            0);
  int line = listener.Accept();
  ASSERT_GE(line, 0);
  Process vok = Start("vok", {"SURE"}, env, {{3, line}}, scratch.dir);
  close(line);

  // Both frames: every cell the prompt draws shows in the pane the
  // character and colour it has on the local screen.
  std::set<uint8_t> frames_matched;  // by the colour of the first cell
  std::string last_pane;
  bool matched = WaitUntil(
      [&] {
        uint8_t before = image.AttrAt(kFrameRow, kFrameCol);
        last_pane = Capture();
        Pane pane = ParsePane(last_pane);
        for (int r = 0; r < 2; ++r) {
          size_t count = (r == 0 ? kTop[0] : kBottom[0]).size();
          for (size_t i = 0; i < count; ++i) {
            int col = kFrameCol + static_cast<int>(i), row = kFrameRow + r;
            const Cell& cell = pane[row - 1][col - 1];
            if (cell.glyph != Utf8Of(image.CharAt(row, col)) ||
                cell.attr != image.AttrAt(row, col)) {
              return false;
            }
          }
        }
        uint8_t first = image.AttrAt(kFrameRow, kFrameCol);
        if (first != before) return false;  // the frame changed while we looked
        if (first == 0x1E || first == 0x4F) frames_matched.insert(first);
        return frames_matched.size() == 2;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(matched) << "pane:\n" << last_pane;
  EXPECT_EQ(frames_matched, (std::set<uint8_t>{0x1E, 0x4F}));

  // "ÿ" is 98h to the door, which is no answer; the Tab behind it shows
  // the note (with its E1h as "ß"), so the door has read the "ÿ" by then.
  ASSERT_EQ(Shell(tmux + " send-keys -t caller -l " + Quoted("\u00FF")), 0);
  ASSERT_EQ(Shell(tmux + " send-keys -t caller Tab"), 0);
  EXPECT_TRUE(WaitUntil([&] {
    return Capture().find("Vok v2.00\u00DF Made By Tarn-V") != std::string::npos;
  })) << Capture();
  EXPECT_TRUE(vok.Running());
  EXPECT_TRUE(image.PendingKeys().empty());

  ASSERT_EQ(Shell(tmux + " send-keys -t caller -l Y"), 0);
  EXPECT_EQ(vok.Wait().code, 0);
  EXPECT_EQ(image.PendingKeys(), kFourYes);
  EXPECT_EQ(ReadFile(scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
}

// Telnet bytes and options.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kNewEnviron = 39,
                  kCharset = 42;
const uint8_t kRefused[] = {kBinary, kTtype, kNaws, kNewEnviron, kCharset};

std::string Command(uint8_t verb, uint8_t option) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}
std::string Sub(uint8_t option, const std::string& body) {
  return std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(option)} +
         body + std::string{static_cast<char>(IAC), static_cast<char>(SE)};
}

// A modern client's first packet: it offers and requests window size,
// terminal type, environment, character set and binary, agrees to echo
// and go-ahead suppression, and sends the subnegotiations it would send
// once accepted. Their bodies hold "N", "n", "y", "=" and CR, each of
// which would answer the prompt if it reached the door.
std::string FirstPacket() {
  std::string p;
  for (uint8_t option : kRefused) p += Command(WILL, option) + Command(DO, option);
  p += Command(DO, kEcho) + Command(DO, kSga) + Command(WILL, kSga);
  p += Sub(kNaws, std::string("\x00\xFF\xFF\x00\x19", 5));  // 255 columns, FFh doubled
  p += Sub(kTtype, std::string("\x00"
                               "ANSI",
                               5));
  p += Sub(kNewEnviron, std::string("\x00\x00"
                                    "USER\x01"
                                    "nobody\x00"
                                    "TERM\x01"
                                    "y=\r",
                                    21));
  p += Sub(kCharset, std::string("\x01;UTF-8;CP437", 13));
  return p;
}

struct Heard {
  std::set<std::pair<uint8_t, uint8_t>> commands;  // verb, option
  bool sub = false;                                // a subnegotiation came
  std::string data;                                // everything else
};

// Splits what the door sent into telnet commands and data.
Heard Listen(const std::string& wire) {
  Heard h;
  for (size_t i = 0; i < wire.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(wire[i]);
    if (b != IAC || i + 1 >= wire.size()) {
      h.data.push_back(wire[i]);
      continue;
    }
    uint8_t verb = static_cast<uint8_t>(wire[++i]);
    if (verb == IAC) {
      h.data.push_back(wire[i]);
    } else if (verb >= WILL && i + 1 < wire.size()) {
      h.commands.insert({verb, static_cast<uint8_t>(wire[++i])});
    } else if (verb == SB) {
      h.sub = true;
    }
  }
  return h;
}

class NegotiatingClient : public ModernCaller, public ::testing::WithParamInterface<bool> {};

TEST_P(NegotiatingClient, IsRefusedWhatTheDoorDoesNotDoAndAnswersThePrompt) {
  const bool byte_by_byte = GetParam();
  Image image(scratch.image);
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(listener.port()));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int line = listener.Accept();
  ASSERT_GE(line, 0);
  const std::string packet = FirstPacket();
  if (!byte_by_byte) {
    ASSERT_EQ(write(client, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
  }
  Process vok = Start("vok", {"SURE"}, env, {{3, line}}, scratch.dir);
  close(line);
  if (byte_by_byte) {
    // Each byte its own segment, while the door already reads.
    for (char c : packet) {
      ASSERT_EQ(write(client, &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string wire;
  auto drain = [&] {
    char buf[4096];
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 0) != 1) return;
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) return;
      wire.append(buf, static_cast<size_t>(n));
    }
  };
  // The prompt plays in UTF-8 while the negotiation settles.
  const std::string shown =
      "\u2588\u2592 \u00FC"
      "ber \u00DF Sure? [Y/N] \u2592\u2588";
  EXPECT_TRUE(WaitUntil([&] {
    drain();
    return Listen(wire).data.find(shown) != std::string::npos;
  })) << Listen(wire).data;
  // Every option but echo and go-ahead suppression is refused both ways.
  EXPECT_TRUE(WaitUntil([&] {
    drain();
    Heard h = Listen(wire);
    for (uint8_t option : kRefused) {
      if (!h.commands.count({DONT, option}) || !h.commands.count({WONT, option})) return false;
    }
    return true;
  })) << wire.size();
  Heard h = Listen(wire);
  for (uint8_t option : kRefused) {
    EXPECT_FALSE(h.commands.count({DO, option})) << int(option);
    EXPECT_FALSE(h.commands.count({WILL, option})) << int(option);
  }
  EXPECT_TRUE(h.commands.count({WILL, kEcho}));
  EXPECT_FALSE(h.sub);
  EXPECT_TRUE(vok.Running()) << "a negotiation byte answered the prompt";
  EXPECT_TRUE(image.PendingKeys().empty());

  // The caller answers with Y in a telnet CR NUL-free packet.
  ASSERT_EQ(write(client, "Y", 1), 1);
  EXPECT_EQ(vok.Wait().code, 0);
  EXPECT_EQ(image.PendingKeys(), kFourYes);
  close(client);
}

INSTANTIATE_TEST_SUITE_P(Packets, NegotiatingClient, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "SplitAtEveryByte" : "OnePacket");
});

}  // namespace
}  // namespace acceptance
