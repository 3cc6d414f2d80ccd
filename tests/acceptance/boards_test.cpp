// The board guide (docs/boards.md), played as it stands for each of the
// three ways a board on Linux starts the door: the board writes its drop
// file its own way, starts the installed vok-door with its line, Debian's
// telnet client in a tmux pane is the caller, and after the door ends the
// board's prompt takes the answer through the guide's answer script. Each
// node takes two calls in a row: the second must wait for its own caller
// and hand over only its own answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "board_side.h"
#include "call_harness.h"

namespace acceptance {
namespace {

enum class Line { kStdio, kInheritedSocket, kConnectBack };

struct Call {
  const char* keys;    // what the caller presses (tmux send-keys)
  std::string answer;  // what the board's prompt receives
  // What the caller typed after the answer and the board reads from its
  // own socket after the door (inherited socket only: the door reads
  // nothing ahead).
  std::string typed_ahead;
};

struct Way {
  const char* name;
  Line line;
  const char* drop_name;  // the board's spelling of dorinfo1.def
  std::string drop_file;
  bool writes_exitinfo;    // a QuickBBS 2.76 record; else none at all
  bool keeper;             // brux resident on the node
  const char* guide_line;  // the door command as the guide gives it
  const char* shown_baud;  // line 5 as the sysop's bottom line shows it
  Call calls[2];
};

void PrintTo(const Way& way, std::ostream* os) {
  *os << way.name;
}

// Drop files as these boards write them: LF line ends, and the port line
// COM1 for a remote caller whatever the line.
const Way kWays[] = {
    {"Stdio",
     Line::kStdio,
     "dorinfo1.def",
     "enigma board\nsam\nsysop\nCOM1\n38400\n0\njane\ncaller\ntestville\n1\n100\n60\n",
     true,
     false,
     "vok-door NODE DROPFILE stdio",
     "38400",
     {{"Enter", "\r\r\r\r", ""}, {"-l j", "YYYY", ""}}},
    {"InheritedSocket",
     Line::kInheritedSocket,
     "DORINFO1.DEF",
     "SYNC BOARD\nSAM\nSYSOP\nCOM1\n38400 BAUD,N,8,1\n0\nJANE\nCALLER\nTESTVILLE\n1\n100\n60\n",
     true,
     true,
     "vok-door NODE DROPFILE telnet:N",
     "38400 BAUD,N,8,1",
     {{"-l yz", "YYYYYY", "z"}, {"-l n", "NNNNNN", ""}}},
    {"ConnectBack",
     Line::kConnectBack,
     "dorinfo1.def",
     "enigma board\nsam\nsysop\nCOM1\n115200\n0\njane\ncaller\ntestville\n1\n100\n60\n",
     false,
     false,
     "vok-door NODE DROPFILE port:PORT",
     "115200",
     {{"-l =", "====", ""}, {"-l N", "NNNN", ""}}},
};

// A yes/no prompt of two frames on row 12; the caller sees its question.
const std::string kPrompt =
    "2\r\n4\r\n12\r\n20\r\n"
    "@X1EAre you sure (Y/N)? @X1F<\"\r\n"
    "@X1EAre you sure (Y/N)? @X1F>\"\r\n";
const char kQuestion[] = "Are you sure (Y/N)?";

// An answer as the node's log shows it: CR as \r.
std::string PrintableKeys(const std::string& keys) {
  std::string text;
  for (char c : keys) text += c == '\r' ? std::string("\\r") : std::string(1, c);
  return text;
}

// The descriptor number the board gives its caller's socket.
constexpr int kSocketNumber = 7;

class Boards : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    nodes = scratch.dir / "nodes";
    prompt = scratch.dir / "prompts" / "ASK";
    fs::create_directories(prompt.parent_path());
    WriteFile(prompt.string() + ".VYK", kPrompt);
    // The board's environment: the installed programs and scripts on its
    // path, the place of its nodes; nothing of the door's own.
    const char* path = getenv("PATH");
    env = {{"PATH", BuildDir().string() + ":" + (path ? path : "/usr/bin:/bin")},
           {"VOK_NODES", nodes.string()}};
    node_image = {{"VOK_PC", (nodes / "node1" / "pc.img").string()}, {"PATH", env.at("PATH")}};
  }
  void TearDown() override {
    if (fs::exists(node_image.at("VOK_PC"))) RunToEnd("vokpc", {"reset"}, node_image, scratch.dir);
    system(("tmux -S '" + (scratch.dir / "tmux.sock").string() + "' kill-server >/dev/null 2>&1")
               .c_str());
  }

  fs::path Script(const char* name) const { return SourceDir() / "samples" / "boards" / name; }

  // One call on node 1, from the caller's dialling to the board's prompt.
  void PlayCall(const Way& way, const Call& call, int number) {
    SCOPED_TRACE(std::string("call ") + std::to_string(number));
    const fs::path drop = scratch.board / way.drop_name;
    WriteFile(drop, way.drop_file);
    if (way.writes_exitinfo) WriteFile(scratch.board / "EXITINFO.BBS", QuickBbs276Record());

    Listener board;
    ASSERT_GT(board.port(), 0);
    TelnetCaller caller(scratch.dir / "tmux.sock", "call" + std::to_string(number), board.port());
    ASSERT_TRUE(caller.started());
    int line = board.Accept();
    ASSERT_GE(line, 0) << "the caller never dialled in";

    const std::vector<std::string> door_args = {prompt.string(), "/!"};
    Process door;
    std::unique_ptr<TelnetBridge> bridge;
    Listener door_server;
    int terminal = -1;
    if (way.line == Line::kStdio) {
      // The caller's pseudo-terminal as the door's standard input and
      // output; the board bridges it to the caller's socket.
      terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(terminal, 0);
      ASSERT_EQ(grantpt(terminal), 0);
      ASSERT_EQ(unlockpt(terminal), 0);
      int side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(side, 0);
      std::vector<std::string> args = {"1", drop.string(), "stdio"};
      args.insert(args.end(), door_args.begin(), door_args.end());
      door = Start("vok-door", args, env, {{0, side}, {1, side}}, scratch.board);
      close(side);
      bridge = std::make_unique<TelnetBridge>(line, terminal);
    } else if (way.line == Line::kInheritedSocket) {
      std::vector<std::string> args = {"1", scratch.board.string(), std::to_string(kSocketNumber)};
      args.insert(args.end(), door_args.begin(), door_args.end());
      door = Start("vok-door", args, env, {{kSocketNumber, line}}, scratch.board);
    } else {
      ASSERT_GT(door_server.port(), 0);
      std::vector<std::string> args = {"1", drop.string(),
                                       "port:" + std::to_string(door_server.port())};
      args.insert(args.end(), door_args.begin(), door_args.end());
      door = Start("vok-door", args, env, {}, scratch.board);
      int door_line = door_server.Accept();
      ASSERT_GE(door_line, 0) << "the door never connected back";
      terminal = door_line;
      bridge = std::make_unique<TelnetBridge>(line, door_line);
    }

    // The door plays to the caller and waits for this caller's answer.
    EXPECT_TRUE(caller.Shows(kQuestion)) << caller.Screen();
    EXPECT_TRUE(door.Running()) << "the door ended before its caller answered";
    {
      // The drop file was read as the board wrote it: the caller's name
      // and line on the sysop's bottom line.
      Image image(node_image.at("VOK_PC"));
      std::string bottom = image.Row(25);
      EXPECT_NE(bottom.find("Name: Jane Caller "), std::string::npos) << bottom;
      EXPECT_NE(bottom.find(std::string("op: ") + way.shown_baud), std::string::npos) << bottom;
      if (way.keeper) {
        EXPECT_EQ(image.KeeperMark(), 12);
      }
    }
    ASSERT_TRUE(caller.Press(call.keys));
    Exit end = door.Wait();
    EXPECT_EQ(end.code, 0);
    if (bridge) bridge->Stop();
    if (terminal >= 0) close(terminal);

    if (way.line == Line::kInheritedSocket) {
      // The socket is the board's again, open and as it was, with what
      // the caller typed after the answer still in it.
      std::string after;
      WaitUntil(
          [&] {
            char c;
            while (recv(line, &c, 1, MSG_DONTWAIT) == 1) after += c;
            return after.size() >= call.typed_ahead.size();
          },
          std::chrono::seconds(5));
      char extra;
      EXPECT_EQ(recv(line, &extra, 1, MSG_DONTWAIT), -1) << "more than the caller typed";
      EXPECT_EQ(after, call.typed_ahead);
      const std::string back = "\r\nBack at the board.\r\n";
      EXPECT_EQ(write(line, back.data(), back.size()), static_cast<ssize_t>(back.size()));
      EXPECT_TRUE(caller.Shows("Back at the board.")) << caller.Screen();
    }
    close(line);  // the board hangs up after its prompt

    // The board's prompt takes exactly this call's answer, once.
    Output answer = RunCaptured(Script("vok-answer"), {"1"}, env, scratch.board);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.out, call.answer);
    Output again = RunCaptured(Script("vok-answer"), {"1"}, env, scratch.board);
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, "");

    // The board's files as it left them, none added; the node's log has
    // this call's line and nothing of vok's own to read.
    if (way.writes_exitinfo) {
      EXPECT_EQ(ReadFile(scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
      EXPECT_FALSE(fs::exists(scratch.board / "EXITINFO.276"));
    } else {
      EXPECT_FALSE(fs::exists(scratch.board / "EXITINFO.BBS"));
    }
    std::vector<std::string> board_files;
    for (const auto& entry : fs::directory_iterator(scratch.board)) {
      board_files.push_back(entry.path().filename().string());
    }
    std::sort(board_files.begin(), board_files.end());
    std::vector<std::string> written = {way.drop_name};
    if (way.writes_exitinfo) written.push_back("EXITINFO.BBS");
    std::sort(written.begin(), written.end());
    EXPECT_EQ(board_files, written);
    std::string log = ReadFile(nodes / "node1" / "vok.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), number) << log;
    EXPECT_EQ(log.find("vok:"), std::string::npos) << log;
    EXPECT_NE(log.find("exit=0 (answered) answer=\"" + PrintableKeys(call.answer) + "\""),
              std::string::npos)
        << log;
  }

  Scratch scratch;
  fs::path nodes, prompt;
  std::map<std::string, std::string> env, node_image;
};

TEST_P(Boards, TwoCallsOnOneNodeAsTheGuideSays) {
  const Way& way = GetParam();
  ASSERT_EQ(system("which telnet tmux >/dev/null 2>&1"), 0) << "scripts/setup installs them";
  EXPECT_NE(ReadFile(SourceDir() / "docs" / "boards.md").find(way.guide_line), std::string::npos)
      << "the guide no longer starts the door this way: " << way.guide_line;
  if (way.keeper) {
    // Started once for the node, as the guide says; its ticks run fast so
    // that its restore of the screen never falls behind the door's start.
    fs::create_directories(nodes / "node1");
    fs::permissions(nodes / "node1", fs::perms::owner_all);
    std::map<std::string, std::string> keeper_env = node_image;
    keeper_env["VOK_CLOCK_RATE"] = "40";
    ASSERT_EQ(RunToEnd("brux", {}, keeper_env, scratch.dir), 0);
  }
  for (int number = 1; number <= 2; ++number) {
    PlayCall(way, way.calls[number - 1], number);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Boards, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace acceptance
