// The board guide's recipes (docs/boards.md) on stand-ins of the two boards,
// each playing its board as the board's source starts doors, with the
// door command taken from the guide as written and the installed vok-door:
// Debian's telnet client in a tmux pane is each caller, nodes 1 and 2 take
// their calls at the same time, two calls each. A call must wait for its
// own caller, and what the board's next prompt gets (if it can take
// anything) is that call's answer alone.
#include "board_standins.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "board_side.h"
#include "call_harness.h"

namespace acceptance {
namespace {

// A yes/no prompt of two frames on row 12; the caller sees its question.
const std::string kPrompt =
    "2\r\n4\r\n12\r\n20\r\n"
    "@X1EAre you sure (Y/N)? @X1F<\"\r\n"
    "@X1EAre you sure (Y/N)? @X1F>\"\r\n";
const char kQuestion[] = "Are you sure (Y/N)?";

struct Call {
  const char* keys;    // what the caller presses (tmux send-keys); empty: hangs up
  std::string answer;  // the node's whole answer
  int exit_code;
};

// Each node's two calls, different on each node so that an answer that
// went to the wrong node shows.
const Call kCalls[2][2] = {
    {{"Enter", "\r\r\r\r", 0}, {"-l y", "YYYY", 0}},
    {{"-l n", "NNNN", 0}, {"-l =", "====", 0}},
};
// ENiGMA½'s hang-up: node 2's second caller leaves before answering.
const Call kHangUp = {"", "", 1};

class BoardStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system("which telnet tmux node setsid >/dev/null 2>&1"), 0)
        << "scripts/setup installs them";
    guide = ReadFile(SourceDir() / "docs" / "boards.md");
    const char* path = getenv("PATH");
    installation = {BuildDir(), scratch.dir / "nodes",
                    BuildDir().string() + ":" + (path ? path : "/usr/bin:/bin")};
    const fs::path prompts = scratch.dir / "prompts";
    fs::create_directories(prompts);
    WriteFile(prompts / "ASK.VYK", kPrompt);
    // One tmux server for every caller of the test, kept up by a session
    // of its own: with callers on two nodes coming and going, a server that
    // ends with its last session would refuse the next caller's.
    ASSERT_EQ(system(("env -u TMUX tmux -f /dev/null -S " + Quoted(TmuxSocket().string()) +
                      " new-session -d -s keep 'sleep 600' >/dev/null 2>&1")
                         .c_str()),
              0);
    // The node's settings as the guide gives them.
    for (int node = 1; node <= 2; ++node) {
      const fs::path home = installation.nodes / ("node" + std::to_string(node));
      fs::create_directories(home);
      fs::permissions(home, fs::perms::owner_all);
      WriteFile(NodeConf(node), "PROMPTS=" + prompts.string() + "\nSWITCHES=/!\n");
    }
  }
  void TearDown() override {
    system(("tmux -S " + Quoted(TmuxSocket().string()) + " kill-server >/dev/null 2>&1").c_str());
  }

  fs::path TmuxSocket() const { return scratch.dir / "tmux.sock"; }
  fs::path NodeConf(int node) const {
    return installation.nodes / ("node" + std::to_string(node)) / "door.conf";
  }
  fs::path Image(int node) const {
    return installation.nodes / ("node" + std::to_string(node)) / "pc.img";
  }
  // What is still pending on the node, taken (the test's look, not the
  // board's).
  std::string Pending(int node) const {
    Output left = RunCaptured("vokpc", {"answer"},
                              {{"VOK_PC", Image(node).string()}, {"PATH", installation.path}});
    return left.out;
  }

  // One call on `node`: the caller dials, `start` starts the door as the
  // board does, the caller answers (or hangs up), the door ends.
  template <typename StartDoor, typename HangUp>
  void PlayCall(int node, int number, const Call& call, StartDoor start, HangUp hang_up) {
    SCOPED_TRACE("node " + std::to_string(node) + " call " + std::to_string(number));
    // A tmux session of its own for every caller of the test.
    static std::atomic<int> callers{0};
    Listener board;
    ASSERT_GT(board.port(), 0);
    TelnetCaller caller(TmuxSocket(), "caller" + std::to_string(++callers), board.port());
    ASSERT_TRUE(caller.started());
    int line = board.Accept();
    ASSERT_GE(line, 0) << "the caller never dialled in";

    DoorRun run;
    start(run, line);
    // The door plays to this caller and waits for this caller's answer:
    // nothing left from an earlier call answers it.
    EXPECT_TRUE(caller.Shows(kQuestion)) << caller.Screen();
    EXPECT_TRUE(run.door.Running()) << "the door ended before its caller answered";
    if (call.keys[0]) {
      ASSERT_TRUE(caller.Press(call.keys));
    } else {
      close(line);
      line = -1;
      hang_up(run);
    }
    Exit end = run.door.Wait();
    EXPECT_EQ(end.code, call.exit_code);
    run.Finish();
    if (line >= 0) close(line);
  }

  Scratch scratch;
  std::string guide;
  Installation installation;
};

// ENiGMA½ runs the door block's cmd for io: stdio and io: socket; it has no
// post-command, so nothing takes the answer: the next call must start empty
// all the same. Node 2's second caller hangs up: the board's SIGHUP (stdio)
// or the end of the door's connection (socket) ends the door with 1, and
// nothing is left.
TEST_F(BoardStandIns, EnigmaRunsTheGuidesDoorBlocksOnTwoNodesAtOnce) {
  const EnigmaStandIn board(installation, scratch.dir / "enigma" / "drop");
  for (const std::string io : {"stdio", "socket"}) {
    SCOPED_TRACE("io: " + io);
    const std::vector<std::string> args = GuideEnigmaArgs(guide, io);
    ASSERT_GE(args.size(), 4u) << "the guide has no ENiGMA½ door block with io: " << io;
    // The block's cmd, then its args: the stand-in takes them together.
    std::vector<std::string> block = {"/usr/bin/vok-door"};
    block.insert(block.end(), args.begin(), args.end());
    auto node_calls = [&](int node) {
      for (int number = 1; number <= 2; ++number) {
        const Call& call = node == 2 && number == 2 ? kHangUp : kCalls[node - 1][number - 1];
        board.WriteDropFile(node);
        PlayCall(
            node, number, call,
            [&](DoorRun& run, int line) {
              board.Start(run, node, block, io, line);
              if (run.server) {
                EXPECT_TRUE(run.server->BoundToAllInterfaces());
              }
            },
            [&](DoorRun& run) { EnigmaStandIn::HangUp(run, io); });
        board.Tidy(node);
        // Nothing of the board's was left behind, and the answer is this
        // call's alone: the board cannot take it, the next call empties it.
        EXPECT_EQ(Pending(node), call.answer);
      }
    };
    std::thread second([&] { node_calls(2); });
    node_calls(1);
    second.join();
    if (HasFailure()) return;
  }
}

// Synchronet runs the guide's external programs: the door directly (stdio
// with intercept I/O, %H, or DOOR32.SYS), after which the answer waits for
// a board script's vok-answer, and the JavaScript module that hands the
// first key of the answer to the board's next prompt. Its own 903-byte
// EXITINFO.BBS beside DORINFO1.DEF comes back byte for byte, also after a
// hang-up.
TEST_F(BoardStandIns, SynchronetRunsTheGuidesProgramsOnTwoNodesAtOnce) {
  // exec_xtrn() (xtrn_sec.cpp) turns a second node's caller away while
  // another node runs a program without MULTIUSER (bit 0); the door is
  // started as a program of the host only with XTRN_NATIVE (bit 14). The
  // stand-in runs both nodes at once, so every entry of the guide needs both.
  const std::vector<unsigned long> settings = GuideSynchronetSettings(guide);
  ASSERT_FALSE(settings.empty()) << "the guide gives no settings= for Synchronet";
  for (unsigned long value : settings) {
    EXPECT_EQ(value & 0x4001, 0x4001u) << "settings=" << value << " of the guide";
  }
  using Type = SynchronetStandIn::DropType;
  struct Program {
    const char* needle;    // which cmd= line of the guide
    Type type;             // the drop-file type the guide sets
    const char* settings;  // what the guide adds to the node's door.conf
    bool hands_over;       // the board's next prompt gets the first key
  };
  const Program kPrograms[] = {
      {"vok-door %# %f stdio", Type::kDorinfo1, "", false},
      {"vok-door %# %f fd:%H", Type::kDorinfo1, "", false},
      {"vok-door %# %f door32", Type::kDoor32, "SOCKET=raw\n", false},
      {"?vok %# %f stdio", Type::kDorinfo1, "", true},
      {"?vok %# %f fd:%H", Type::kDorinfo1, "", true},
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.needle);
    // A board of its own for each program: Synchronet leaves the drop files
    // of one type in the node directory when a program of another runs.
    const SynchronetStandIn board(installation,
                                  scratch.dir / ("sbbs" + std::to_string(&program - kPrograms)));
    const std::string command = GuideSynchronetCommand(guide, program.needle);
    ASSERT_FALSE(command.empty()) << "the guide has no cmd= with " << program.needle;
    EXPECT_LT(command.size(), 100u) << "Synchronet cuts command lines at 100 characters";
    if (program.settings[0]) {
      ASSERT_NE(guide.find(program.settings), std::string::npos)
          << "the guide does not set " << program.settings;
      for (int node = 1; node <= 2; ++node) {
        std::ofstream(NodeConf(node), std::ios::app) << program.settings;
      }
    }
    auto node_calls = [&](int node) {
      for (int number = 1; number <= 2; ++number) {
        // Node 2's second caller of a program the board runs itself hangs
        // up: xtrn.cpp sends the door SIGHUP (SIGTERM and SIGKILL only
        // after it did not end).
        const Call& call = node == 2 && number == 2 && !program.hands_over
                               ? kHangUp
                               : kCalls[node - 1][number - 1];
        board.WriteDropFiles(node, program.type);
        PlayCall(
            node, number, call,
            [&](DoorRun& run, int line) { board.Start(run, node, program.type, command, line); },
            [](DoorRun& run) { run.door.Signal(SIGHUP); });
        const std::string handed = board.TakeInput(node);
        if (program.hands_over) {
          EXPECT_EQ(handed, call.answer.substr(0, 1));
          EXPECT_EQ(Pending(node), "") << "the module left keys on the node";
        } else {
          EXPECT_EQ(handed, "");
          // A board of door scripts takes the first key with the guide's
          // answer script; the rest of the answer goes with it.
          Output first = RunCaptured(
              SourceDir() / "samples" / "boards" / "vok-answer", {std::to_string(node), "--first"},
              {{"VOK_NODES", installation.nodes.string()}, {"PATH", installation.path}});
          EXPECT_EQ(first.code, call.answer.empty() ? 1 : 0);
          EXPECT_EQ(first.out, call.answer.substr(0, 1));
          EXPECT_EQ(Pending(node), "");
        }
        if (program.type == Type::kDorinfo1) {
          EXPECT_EQ(ReadFile(board.NodeDir(node) / "EXITINFO.BBS"),
                    SynchronetStandIn::Exitinfo280());
        } else {
          EXPECT_FALSE(fs::exists(board.NodeDir(node) / "EXITINFO.BBS"))
              << "the door wrote into the board's node directory";
        }
        for (const char* left : {"EXITINFO.280", "dorinfo1.def", "vok-answer.tmp"}) {
          EXPECT_FALSE(fs::exists(board.NodeDir(node) / left))
              << left << " left in the node directory";
        }
      }
    };
    std::thread second([&] { node_calls(2); });
    node_calls(1);
    second.join();
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace acceptance
