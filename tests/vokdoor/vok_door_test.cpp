// vok-door as a board runs it, as a real process: a node's set-up that is
// wrong starts nothing (exit 10, the reason on standard error and in the
// log, never to the caller), and --check finds the same; drop files of
// every form play without a wrapper; the board's files come back as they
// were, none added; the last call's keys never answer the next; a hang-up
// reaches vok and the record is put back; one log line per call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/board_files.h"
#include "support/caller_line.h"
#include "support/files.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using support::CallerLine;
using support::Environment;
using support::ReadFile;
using support::WriteFile;

// The descriptor number the board gives its caller's socket.
constexpr int kSocket = 7;
constexpr char kPromptText[] = "continue";  // what ENTER.VOK shows the caller

// Lines of a text ended by LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Key words as the BIOS stores them: character low, scan code high.
constexpr uint16_t kKeyY = 0x1559;

class VokDoor : public ::testing::Test {
 public:
  void SetUp() override {
    board = temp.path() / "board";
    nodes = temp.path() / "nodes";
    prompts = temp.path() / "prompts";
    fs::create_directories(board);
    fs::create_directories(prompts);
    fs::copy_file(support::SourceDir() / "samples" / "ENTER.VOK", prompts / "ENTER.VOK");
    const char* path = getenv("PATH");
    env = {{"PATH", path ? path : "/usr/bin:/bin"},
           {"VOK_NODES", nodes.string()},
           {"VOK_LOCAL", "off"}};
  }
  void TearDown() override {
    for (int node : {1, 2}) {
      if (fs::exists(Image(node))) {
        support::RunToEnd("vokpc", {"reset"}, {{"VOK_PC", Image(node).string()}});
      }
    }
  }

  fs::path Home(int node) const { return nodes / ("node" + std::to_string(node)); }
  fs::path Image(int node) const { return Home(node) / "pc.img"; }
  std::string Log(int node) const { return ReadFile(Home(node) / "vok.log"); }

  // A node home with a booted image in it, as the first call leaves it.
  void MakeNode(int node) {
    fs::create_directories(Home(node));
    fs::permissions(Home(node), fs::perms::owner_all);
    ASSERT_TRUE(support::PcImageFile::WriteBooted(Image(node)));
  }
  void PendKey(int node, uint16_t key) {
    support::PcImageFile pc(Image(node));
    ASSERT_TRUE(pc.TypeKey(static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8)));
  }
  std::vector<uint16_t> Pending(int node) {
    support::PcImageFile pc(Image(node));
    return pc.PendingKeys();
  }

  std::vector<std::string> BoardFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> Args(int node, const std::string& drop, const std::string& line,
                                const std::vector<std::string>& prompt) const {
    std::vector<std::string> args = {std::to_string(node), drop, line};
    args.insert(args.end(), prompt.begin(), prompt.end());
    return args;
  }

  // A call with the caller on the socket as descriptor kSocket: the
  // caller waits for the prompt and presses Enter.
  support::Exit CallAndAnswer(const std::vector<std::string>& args, CallerLine& caller,
                              const std::string& keys = "\r") {
    support::Process door =
        support::Start("vok-door", args, env, {{kSocket, caller.door()}}, temp.path());
    caller.CloseDoorEnd();
    EXPECT_TRUE(caller.ReadUntil(kPromptText)) << caller.received();
    EXPECT_TRUE(door.Running()) << "the door ended before its caller answered";
    caller.Send(keys);
    return door.Wait();
  }

  std::string Answer(int node, const std::vector<std::string>& args = {"answer"}) {
    support::Captured r = support::RunCaptured("vokpc", args, {{"VOK_PC", Image(node).string()}});
    return r.out;
  }

  support::TempDir temp{"vokdoor"};
  fs::path board, nodes, prompts;
  Environment env;
};

// Each fault of the set-up: the call starts nothing and says why where the
// sysop looks; --check names the same fault.
struct SetUpFault {
  const char* name;
  void (*prepare)(VokDoor& t);
  std::vector<std::string> (*args)(const VokDoor& t);
  std::string reason;  // in the standard-error line, the log and --check
};

void PrintTo(const SetUpFault& f, std::ostream* os) {
  *os << f.name;
}

void GoodBoard(VokDoor& t) {
  WriteFile(t.board / "DORINFO1.DEF", support::DropFile());
}

std::vector<std::string> SocketCall(const VokDoor& t, const std::vector<std::string>& prompt) {
  return t.Args(1, t.board.string(), "fd:" + std::to_string(kSocket), prompt);
}

// The caller on standard input and output.
std::vector<std::string> StdioCall(const VokDoor& t, const std::vector<std::string>& prompt) {
  return t.Args(1, t.board.string(), "stdio", prompt);
}

const SetUpFault kSetUpFaults[] = {
    {"MissingPrompt", GoodBoard,
     [](const VokDoor& t) {
       return StdioCall(t, {(t.prompts / "NOPE").string(), "/!"});
     },
     "NOPE not found: no NOPE.VYK nor NOPE.VOK in "},
    {"MistypedPrompt", GoodBoard,
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTR").string()}); },
     "no ENTR.VYK nor ENTR.VOK in "},
    {"MistypedPromptInThePromptDirectory",
     [](VokDoor& t) {
       GoodBoard(t);
       WriteFile(t.Home(1) / "door.conf", "PROMPTS=" + t.prompts.string() + "\n");
     },
     [](const VokDoor& t) { return StdioCall(t, {"ENTR.VOK"}); },
     "prompt ENTR.VOK not found: no ENTR.VYK nor ENTR.VOK in "},
    {"GarbledMinutes",
     [](VokDoor& t) {
       std::string drop = support::DropFile();
       drop.replace(drop.rfind("60"), 2, "6O");
       WriteFile(t.board / "DORINFO1.DEF", drop);
     },
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTER").string()}); },
     "line 12 (minutes left) holds \"6O\", not a number"},
    {"MissingDropDirectory", GoodBoard,
     [](const VokDoor& t) {
       return t.Args(1, (t.board / "gone" / "DORINFO1.DEF").string(), "stdio",
                     {(t.prompts / "ENTER").string()});
     },
     "/board/gone does not exist"},
    {"NoDropFileInTheDirectory", [](VokDoor&) {},
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTER").string()}); },
     "no drop file in "},
    {"NodeHomeIsAFile",
     [](VokDoor& t) {
       GoodBoard(t);
       fs::remove_all(t.Home(1));
       WriteFile(t.Home(1), "not a directory");
     },
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTER").string()}); },
     "node home: "},
    {"RefusedImage",
     [](VokDoor& t) {
       GoodBoard(t);
       fs::permissions(t.Image(1), fs::perms::others_write, fs::perm_options::add);
     },
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTER").string()}); },
     "refused: writable by group or others"},
    {"LineDescriptorNotOpen", GoodBoard,
     [](const VokDoor& t) {
       return t.Args(1, t.board.string(), "telnet:9", {(t.prompts / "ENTER").string()});
     },
     "descriptor 9 is not open"},
    {"Door32WithoutASocket",
     [](VokDoor& t) {
       WriteFile(
           t.board / "door32.sys",
           "2\r\n-1\r\n115200\r\nENiGMA\r\n1\r\njane caller\r\njc\r\n10\r\n546\r\n1\r\n1\r\n");
     },
     [](const VokDoor& t) {
       return t.Args(1, (t.board / "door32.sys").string(), "door32",
                     {(t.prompts / "ENTER").string()});
     },
     "DOOR32.SYS names no socket (handle -1)"},
    {"BoardKeepsADorinfo1OfAnotherCall",
     [](VokDoor& t) {
       WriteFile(t.board / "DORINFO2.DEF", support::DropFile());
       WriteFile(t.board / "dorinfo1.def", support::DropFile({.minutes = 5}));
       WriteFile(t.board / "EXITINFO.BBS", support::QuickBbs276Record());
     },
     [](const VokDoor& t) {
       return t.Args(1, (t.board / "DORINFO2.DEF").string(), "stdio",
                     {(t.prompts / "ENTER").string()});
     },
     "holds a dorinfo1.def of its own"},
    {"UnknownSetting",
     [](VokDoor& t) {
       GoodBoard(t);
       WriteFile(t.Home(1) / "door.conf", "# the node\nSOCKETS=raw\n");
     },
     [](const VokDoor& t) { return StdioCall(t, {(t.prompts / "ENTER").string()}); },
     "line 2: unknown setting SOCKETS"},
};

class SetUpFaults : public VokDoor, public ::testing::WithParamInterface<SetUpFault> {};

TEST_P(SetUpFaults, StartNothingAndSayWhyWhereTheSysopLooks) {
  const SetUpFault& f = GetParam();
  MakeNode(1);
  PendKey(1, kKeyY);  // a call that started anything would empty the buffer
  f.prepare(*this);
  const std::vector<std::string> board_before = BoardFiles();
  std::vector<std::string> contents_before;
  for (const std::string& name : board_before) contents_before.push_back(ReadFile(board / name));

  CallerLine caller;
  // The caller on standard input and output, standard error closed.
  support::Process door =
      support::Start("vok-door", f.args(*this), env,
                     {{0, caller.door()}, {1, caller.door()}, {2, -1}}, temp.path());
  caller.CloseDoorEnd();
  support::Exit end = door.Wait();
  EXPECT_EQ(end.code, 10);
  EXPECT_EQ(caller.Drain(), "") << "nothing may reach the caller";
  EXPECT_EQ(BoardFiles(), board_before);
  for (size_t i = 0; i < board_before.size(); ++i) {
    EXPECT_EQ(ReadFile(board / board_before[i]), contents_before[i]) << board_before[i];
  }
  if (fs::is_directory(Home(1))) {
    EXPECT_EQ(Pending(1), std::vector<uint16_t>{kKeyY}) << "the node's buffer was touched";
    const std::string log = Log(1);
    EXPECT_NE(log.find("exit=10 (started nothing: the node's set-up is wrong: "), std::string::npos)
        << log;
    EXPECT_NE(log.find(f.reason), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }

  // A board that gives the door one terminal for everything: standard
  // error is the caller's line too, and the reason goes to the log alone.
  if (f.args(*this)[2] == "stdio") {
    CallerLine shared;
    support::Process all_in_one =
        support::Start("vok-door", f.args(*this), env,
                       {{0, shared.door()}, {1, shared.door()}, {2, shared.door()}}, temp.path());
    shared.CloseDoorEnd();
    EXPECT_EQ(all_in_one.Wait().code, 10);
    EXPECT_EQ(shared.Drain(), "") << "nothing may reach the caller";
  }

  // The same with standard error to read (standard output stands for the
  // caller's line), and --check before any call.
  support::Captured said = support::RunCaptured("vok-door", f.args(*this), env, temp.path());
  EXPECT_EQ(said.code, 10);
  EXPECT_EQ(said.out, "");
  EXPECT_NE(said.err.find("vok-door: node 1: "), std::string::npos) << said.err;
  EXPECT_NE(said.err.find(f.reason), std::string::npos) << said.err;

  std::vector<std::string> check_args = f.args(*this);
  check_args.insert(check_args.begin(), "--check");
  support::Captured check = support::RunCaptured("vok-door", check_args, env, temp.path());
  EXPECT_EQ(check.code, 10);
  bool named = false;
  for (const std::string& line : LinesOf(check.out)) {
    named = named ||
            (line.find(": FIX: ") != std::string::npos && line.find(f.reason) != std::string::npos);
  }
  EXPECT_TRUE(named) << "--check does not name the fault:\n" << check.out;
  EXPECT_NE(check.out.find("a call would start nothing (exit 10)"), std::string::npos) << check.out;
  EXPECT_EQ(BoardFiles(), board_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetUpFaults, ::testing::ValuesIn(kSetUpFaults),
                         [](const ::testing::TestParamInfo<SetUpFault>& info) {
                           return std::string(info.param.name);
                         });

// A node home the board's user may not write, or may not make, is a
// set-up fault like the others, and the reason is the real one. Root
// writes into any directory, so under root the board's user is another
// one: the test's files become that user's and vok-door runs as it.
TEST_F(VokDoor, UnwritableNodeHomeStartsNothing) {
  MakeNode(1);
  GoodBoard(*this);
  std::string program = "vok-door";
  std::vector<std::string> as_user;
  if (geteuid() == 0) {
    constexpr uid_t kBoardUser = 65534;
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    ASSERT_EQ(lchown(temp.path().c_str(), kBoardUser, kBoardUser), 0);
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      ASSERT_EQ(lchown(entry.path().c_str(), kBoardUser, kBoardUser), 0) << entry.path();
    }
    program = "/usr/bin/setpriv";
    as_user = {"--reuid=65534", "--regid=65534", "--clear-groups",
               (support::BuildDir() / "vok-door").string()};
    // The node home must be reachable by that user, else the test shows nothing.
    std::vector<std::string> look = as_user;
    look.back() = "/bin/test";
    look.insert(look.end(), {"-w", Home(1).string()});
    if (support::RunToEnd(program, look, env) != 0) {
      GTEST_SKIP() << "the test's directory is out of the other user's reach";
    }
  }
  struct Case {
    int node;
    fs::path closed;    // the directory made read-only for the call
    std::string call;   // in the call's standard-error line
    std::string check;  // in --check's line
  };
  const Case cases[] = {
      {1, Home(1), "node home: " + Home(1).string() + " is not writable",
       "node home: FIX: " + Home(1).string() + " is not writable"},
      {2, nodes, "node home: cannot make " + Home(2).string() + ": Permission denied",
       "node home: FIX: " + Home(2).string() + " is missing and " + nodes.string() +
           " is not writable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed);
    const std::vector<std::string> board_before = BoardFiles();
    fs::permissions(c.closed, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> call = as_user;
    for (const std::string& arg : StdioCall(*this, {(prompts / "ENTER").string()})) {
      call.push_back(arg);
    }
    call[as_user.size()] = std::to_string(c.node);
    support::Captured r = support::RunCaptured(program, call, env, temp.path());
    std::vector<std::string> check = call;
    check.insert(check.begin() + static_cast<std::ptrdiff_t>(as_user.size()), "--check");
    support::Captured checked = support::RunCaptured(program, check, env, temp.path());
    fs::permissions(c.closed, fs::perms::owner_all);
    EXPECT_EQ(r.code, 10) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.call), std::string::npos) << r.err;
    EXPECT_EQ(checked.code, 10) << checked.out;
    EXPECT_NE(checked.out.find(c.check), std::string::npos) << checked.out;
    EXPECT_EQ(BoardFiles(), board_before);
    EXPECT_FALSE(fs::exists(Home(c.node) / "vok.log"));
  }
}

TEST_F(VokDoor, CheckOfAGoodNodeSaysWhatItFoundAndTouchesNothing) {
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record());
  support::Captured check = support::RunCaptured(
      "vok-door", {"--check", "1", board.string(), "port:2323", "ENTER.VOK", "/!"}, env, prompts);
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  for (const std::string& expected :
       {"drop file: ok: " + board.string() +
            "/DORINFO1.DEF (DORINFO): caller JANE CALLER, port COM1, ANSI yes, 60 minutes left",
        "EXITINFO.BBS: ok: " + board.string() + "/EXITINFO.BBS: QuickBBS 2.76",
        std::string("line: ok: connect:127.0.0.1:2323"), std::string("prompt: ok: ENTER.VOK"),
        "image: ok: " + Image(1).string() + " (none yet",
        std::string("keeper: ok: brux not resident"),
        std::string("vok-door: node 1: a call would work")}) {
    EXPECT_NE(check.out.find(expected), std::string::npos) << expected << "\n" << check.out;
  }
  EXPECT_FALSE(fs::exists(Home(1))) << "a check makes nothing";
  EXPECT_EQ(BoardFiles(), (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));

  // A resident keeper is seen; a port that is no port is not.
  MakeNode(1);
  ASSERT_EQ(support::RunToEnd("brux", {}, {{"VOK_PC", Image(1).string()}}), 0);
  support::Captured kept = support::RunCaptured(
      "vok-door", {"--check", "1", board.string(), "port:70000", "ENTER", "/!"}, env, prompts);
  EXPECT_EQ(kept.code, 10);
  EXPECT_NE(kept.out.find("keeper: ok: brux resident on the image"), std::string::npos) << kept.out;
  EXPECT_NE(kept.out.find("line: FIX: \"port:70000\""), std::string::npos) << kept.out;
}

// A board's node directory keeps the drop files of other doors: the one
// written for this call is the newest.
TEST_F(VokDoor, DropDirectoryGivesTheDropFileWrittenLast) {
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  WriteFile(board / "DOOR32.SYS",
            "0\r\n0\r\n0\r\nBoard\r\n1\r\nSam Sysop\r\nSam\r\n255\r\n90\r\n1\r\n1\r\n");
  const auto now = fs::last_write_time(board / "DOOR32.SYS");
  const struct {
    const char* older;
    std::string found;
  } cases[] = {{"DORINFO1.DEF", "/DOOR32.SYS (DOOR32.SYS): caller Sam Sysop, port local"},
               {"DOOR32.SYS", "/DORINFO1.DEF (DORINFO): caller JANE CALLER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.older);
    fs::last_write_time(board / "DORINFO1.DEF", now);
    fs::last_write_time(board / "DOOR32.SYS", now);
    fs::last_write_time(board / c.older, now - std::chrono::minutes(10));
    // As Synchronet names its node directory: with a "/" behind.
    support::Captured check = support::RunCaptured(
        "vok-door", {"--check", "1", board.string() + "/", "stdio", "ENTER"}, env, prompts);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("drop file: ok: " + board.string() + c.found), std::string::npos)
        << check.out;
  }
}

// The prompt as a sysop types it: with its extension, in another case,
// from the node's prompt directory.
TEST_F(VokDoor, PromptNamedWithItsExtensionPlays) {
  MakeNode(1);
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  WriteFile(Home(1) / "door.conf", "# prompts and switches for this node\nPROMPTS = " +
                                       prompts.string() + "\nSWITCHES=/!\nSOCKET=raw\n");
  for (const char* prompt : {"ENTER.VOK", "enter"}) {
    SCOPED_TRACE(prompt);
    CallerLine caller;
    support::Exit end =
        CallAndAnswer(Args(1, board.string(), std::to_string(kSocket), {prompt}), caller);
    EXPECT_EQ(end.code, 0) << Log(1);
    EXPECT_EQ(Answer(1), std::string(8, '\r'));
  }
}

// DORINFO2.DEF beside the board's own EXITINFO.BBS: the door runs on the
// board's directory with a dorinfo1.def of its own for the run, converts
// the board's record and puts it back, and leaves nothing behind.
TEST_F(VokDoor, DorinfoOfNodeTwoPlaysOnTheBoardsOwnRecord) {
  MakeNode(2);
  WriteFile(board / "DORINFO2.DEF", support::DropFile({.minutes = 45}));
  WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record());
  CallerLine caller;
  support::Process door = support::Start("vok-door",
                                         Args(2, board.string(), "fd:" + std::to_string(kSocket),
                                              {(prompts / "ENTER").string(), "/!"}),
                                         env, {{kSocket, caller.door()}}, temp.path());
  caller.CloseDoorEnd();
  ASSERT_TRUE(caller.ReadUntil(kPromptText)) << caller.received();
  // During the run: the board's record converted, its backup beside it,
  // and the drop file the door reads written from the board's.
  EXPECT_EQ(fs::file_size(board / "EXITINFO.BBS"), 2363u);
  EXPECT_TRUE(fs::exists(board / "EXITINFO.276"));
  EXPECT_EQ(ReadFile(board / "dorinfo1.def"), support::DropFile({.minutes = 45}));
  {
    support::PcImageFile pc(Image(2));
    EXPECT_NE(pc.Row(25).find("Name: Jane Caller"), std::string::npos) << pc.Row(25);
  }
  caller.Send("\r");
  support::Exit end = door.Wait();
  EXPECT_EQ(end.code, 0) << Log(2);
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), support::QuickBbs276Record());
  EXPECT_EQ(BoardFiles(), (std::vector<std::string>{"DORINFO2.DEF", "EXITINFO.BBS"}));
  EXPECT_EQ(Answer(2), std::string(8, '\r'));
}

// DOOR32.SYS with the caller's telnet socket as its handle: `door32`
// takes the descriptor from the file; the board keeps no EXITINFO.BBS, so
// the door runs on the node's own directory and the board's stays as it
// was.
TEST_F(VokDoor, Door32WithASocketNeedsNoWrapper) {
  MakeNode(1);
  WriteFile(board / "DOOR32.SYS", "2\r\n" + std::to_string(kSocket) +
                                      "\r\n38400\r\nBoard 1.0\r\n1\r\nJane Caller\r\nJC\r\n100\r\n"
                                      "60\r\n1\r\n1\r\n");
  CallerLine caller;
  support::Process door = support::Start(
      "vok-door", Args(1, board.string(), "door32", {(prompts / "ENTER").string(), "/!"}), env,
      {{kSocket, caller.door()}}, temp.path());
  caller.CloseDoorEnd();
  ASSERT_TRUE(caller.ReadUntil(kPromptText)) << caller.received();
  // A telnet line: the door negotiated with the caller (IAC first).
  EXPECT_EQ(caller.received().substr(0, 1), "\xff") << caller.received();
  // Enter as a telnet client sends it.
  caller.Send(std::string("\r\0", 2));
  support::Exit end = door.Wait();
  EXPECT_EQ(end.code, 0) << Log(1);
  EXPECT_EQ(BoardFiles(), std::vector<std::string>{"DOOR32.SYS"});
  EXPECT_EQ(ReadFile(Home(1) / "run" / "dorinfo1.def").substr(0, 11), "Board 1.0\r\n");
  EXPECT_EQ(Answer(1, {"answer", "--first"}), "\r");
  EXPECT_NE(Log(1).find("caller=\"Jane Caller\""), std::string::npos) << Log(1);
}

// Keys the last call left are gone before the next call: the prompt waits
// for this caller, and the answer is this caller's alone.
TEST_F(VokDoor, KeysLeftInTheBufferNeverAnswerTheNextCall) {
  MakeNode(1);
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  for (int i = 0; i < 4; ++i) PendKey(1, kKeyY);
  CallerLine caller;
  support::Exit end =
      CallAndAnswer(SocketCall(*this, {(prompts / "ENTER").string(), "/!"}), caller);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Answer(1), std::string(8, '\r'));
}

// A node whose image another door runs on (the test holds that door's lock
// on it): the keys pending there stay, vok ends with 11 at once, and the
// caller and the board's files see nothing.
TEST_F(VokDoor, AnImageAnotherDoorRunsOnIsLeftAlone) {
  MakeNode(1);
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  PendKey(1, kKeyY);
  PendKey(1, kKeyY);
  support::PcImageFile other_door(Image(1));
  ASSERT_TRUE(other_door.HoldLock(pc::kDoorLock));
  CallerLine caller;
  support::Process door =
      support::Start("vok-door", SocketCall(*this, {(prompts / "ENTER").string()}), env,
                     {{kSocket, caller.door()}}, temp.path());
  caller.CloseDoorEnd();
  EXPECT_EQ(door.Wait().code, 11);
  EXPECT_EQ(Pending(1), std::vector<uint16_t>(2, kKeyY));
  caller.Drain();
  EXPECT_EQ(caller.received(), "");
  EXPECT_EQ(BoardFiles(), std::vector<std::string>{"DORINFO1.DEF"});
}

// A hang-up signal to vok-door reaches vok, which ends as on a lost
// carrier; vok killed outright cannot put the board's record back, so
// vok-door does.
TEST_F(VokDoor, HangUpReachesVokAndTheRecordComesBack) {
  for (bool kill_vok : {false, true}) {
    SCOPED_TRACE(kill_vok ? "vok killed" : "SIGHUP to vok-door");
    MakeNode(1);
    WriteFile(board / "DORINFO1.DEF", support::DropFile());
    WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record());
    CallerLine caller;
    support::Process door =
        support::Start("vok-door", SocketCall(*this, {(prompts / "ENTER").string(), "/!"}), env,
                       {{kSocket, caller.door()}}, temp.path());
    caller.CloseDoorEnd();
    ASSERT_TRUE(caller.ReadUntil(kPromptText)) << caller.received();
    ASSERT_EQ(fs::file_size(board / "EXITINFO.BBS"), 2363u);
    if (kill_vok) {
      std::vector<pid_t> vok = support::ProcessesWith("vok", "VOK_PC=" + Image(1).string());
      ASSERT_EQ(vok.size(), 1u);
      kill(vok[0], SIGKILL);
    } else {
      door.Signal(SIGHUP);
    }
    support::Exit end = door.Wait(std::chrono::seconds(10));
    EXPECT_EQ(end.code, 1) << Log(1);
    EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), support::QuickBbs276Record());
    EXPECT_EQ(BoardFiles(), (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));
    const std::string log = Log(1);
    EXPECT_NE(log.find("exit=1 (carrier lost, or ended by a signal; recover: "), std::string::npos)
        << log;
    fs::remove_all(Home(1));
  }
}

// A second call on a node whose door still runs touches nothing of it:
// the first caller's prompt still waits for its own answer.
TEST_F(VokDoor, SecondCallOnABusyNodeTouchesNothing) {
  MakeNode(1);
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  CallerLine first;
  support::Process door = support::Start("vok-door",
                                         Args(1, board.string(), "fd:" + std::to_string(kSocket),
                                              {(prompts / "ENTER").string(), "/!"}),
                                         env, {{kSocket, first.door()}}, temp.path());
  first.CloseDoorEnd();
  ASSERT_TRUE(first.ReadUntil(kPromptText)) << first.received();
  const std::string running = ReadFile(Home(1) / "run" / "dorinfo1.def");

  // The second caller's drop file, in a directory of its own.
  fs::create_directories(temp.path() / "board2");
  WriteFile(temp.path() / "board2" / "DORINFO1.DEF", support::DropFile({.minutes = 5}));
  support::Captured second = support::RunCaptured(
      "vok-door", {"1", (temp.path() / "board2").string(), "stdio", (prompts / "ENTER").string()},
      env, temp.path());
  EXPECT_EQ(second.code, 11) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find("runs on " + Image(1).string() + "; nothing touched"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(ReadFile(Home(1) / "run" / "dorinfo1.def"), running);
  support::Captured check = support::RunCaptured(
      "vok-door", {"--check", "1", board.string(), "stdio", (prompts / "ENTER").string()}, env,
      temp.path());
  EXPECT_EQ(check.code, 10);
  EXPECT_NE(check.out.find("door: FIX: a door (vok, process "), std::string::npos) << check.out;

  EXPECT_TRUE(door.Running());
  first.Send("\r");
  EXPECT_EQ(door.Wait().code, 0);
  EXPECT_EQ(Answer(1), std::string(8, '\r'));
  EXPECT_NE(Log(1).find("exit=11 (the machine image is held by another door: "), std::string::npos)
      << Log(1);
}

// The same where the running door plays on the board's own directory with
// a dorinfo1.def vok-door wrote there: the second call neither removes it
// nor anything else of the board's.
TEST_F(VokDoor, SecondCallOnABusyNodeLeavesTheRunningDoorsDorinfo) {
  MakeNode(2);
  WriteFile(board / "DORINFO2.DEF", support::DropFile({.minutes = 45}));
  WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record());
  CallerLine first;
  support::Process door = support::Start("vok-door",
                                         Args(2, board.string(), "fd:" + std::to_string(kSocket),
                                              {(prompts / "ENTER").string(), "/!"}),
                                         env, {{kSocket, first.door()}}, temp.path());
  first.CloseDoorEnd();
  ASSERT_TRUE(first.ReadUntil(kPromptText)) << first.received();
  const std::vector<std::string> running = BoardFiles();
  ASSERT_EQ(ReadFile(board / "dorinfo1.def"), support::DropFile({.minutes = 45}));

  fs::create_directories(temp.path() / "board2");
  WriteFile(temp.path() / "board2" / "DORINFO2.DEF", support::DropFile({.minutes = 5}));
  support::Captured second = support::RunCaptured(
      "vok-door", {"2", (temp.path() / "board2").string(), "stdio", (prompts / "ENTER").string()},
      env, temp.path());
  EXPECT_EQ(second.code, 11) << second.err;
  EXPECT_EQ(BoardFiles(), running);
  EXPECT_EQ(ReadFile(board / "dorinfo1.def"), support::DropFile({.minutes = 45}));

  first.Send("\r");
  EXPECT_EQ(door.Wait().code, 0) << Log(2);
  EXPECT_EQ(BoardFiles(), (std::vector<std::string>{"DORINFO2.DEF", "EXITINFO.BBS"}));
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), support::QuickBbs276Record());
}

// One line per call, in the form the sysop's tools read.
TEST_F(VokDoor, EachCallWritesOneLogLine) {
  MakeNode(1);
  WriteFile(board / "DORINFO1.DEF", support::DropFile());
  for (int call = 1; call <= 2; ++call) {
    CallerLine caller;
    EXPECT_EQ(CallAndAnswer(SocketCall(*this, {(prompts / "ENTER").string(), "/!"}), caller).code,
              0);
    Answer(1);
  }
  const std::regex line(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node=1 caller=\"JANE CALLER\" "
      "prompt=\"[^\"]*/prompts/ENTER\" exit=0 \\(answered\\) "
      "answer=\"(\\\\r){8}\" time=\\d+\\.\\ds");
  const std::vector<std::string> lines = LinesOf(Log(1));
  std::vector<std::string> calls;
  for (const std::string& l : lines) {
    if (!l.empty()) calls.push_back(l);
  }
  ASSERT_EQ(calls.size(), 2u) << Log(1);
  for (const std::string& l : calls) EXPECT_TRUE(std::regex_match(l, line)) << l;
}

}  // namespace
