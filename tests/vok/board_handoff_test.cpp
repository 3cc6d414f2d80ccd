// The door on a board that is a Linux program: the answer taken with
// `vokpc answer` after every run, the sysop's lines on standard error, and
// the lines boards give (stdio to a file, a connect-back socket).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

const std::string kTwoFrames = "2\r\n0\r\n10\r\n5\r\n@X1EHello\"\r\n@X02Bye\"\r\n";
const std::string kEightEnters(8, '\r');

struct Ended {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class BoardNode : public VokTest {
 protected:
  void SetUp() override {
    VokTest::SetUp();
    WriteDropFile(board);
    WriteFile(board / "EXITINFO.BBS", std::string(2363, '\0'));  // RA 2.00: kept as it is
    WriteFile(dir / "TWO.VOK", kTwoFrames);
    env["RA"] = board.string();
    env.erase("FOSSIL");
  }

  // Standard output and error of the next programs started go to files.
  void CaptureOutput() {
    out_path_ = dir / ("out." + std::to_string(++captures_));
    err_path_ = dir / ("err." + std::to_string(captures_));
    child_stdout = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    child_stderr = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  Ended Finish(Child& child) {
    Ended e;
    e.exit_code = Wait(child);
    close(child_stdout);
    close(child_stderr);
    child_stdout = child_stderr = -1;
    e.out = ReadFile(out_path_);
    e.err = ReadFile(err_path_);
    return e;
  }
  Ended Run(const std::string& program, const std::vector<std::string>& args, bool caller = false) {
    CaptureOutput();
    Child child = Start(program, args, caller);
    return Finish(child);
  }
  Ended Answer() { return Run("vokpc", {"answer"}); }
  std::string StderrSoFar() { return ReadFile(err_path_); }

  fs::path out_path_, err_path_;
  int captures_ = 0;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

// A board that takes the answer after every run, whatever the exit code,
// never has a call answered by an earlier one: the first call answers, the
// second hangs up, and the second's board prompt gets nothing.
TEST_F(BoardNode, TwoCallsInARowOnOneNodeEachStartClean) {
  CaptureOutput();
  Child first = Start("vok", {"TWO", "/!"}, true);
  ReadCaller(first, "Bye");
  SendCaller(first, "\r");
  Ended one = Finish(first);
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_EQ(one.err, "") << "an answered call says nothing";
  Ended answer = Answer();
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_EQ(answer.out, kEightEnters);

  CaptureOutput();
  Child second = Start("vok", {"TWO", "/!"}, true);
  // The second caller gets the whole prompt: no key left from the first
  // call answered it before they could.
  EXPECT_TRUE(Has(ReadCaller(second, "Bye"), "Bye"));
  shutdown(second.line->caller(), SHUT_RDWR);
  Ended two = Finish(second);
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_TRUE(Has(two.err, "vok: exit code 1: the caller's carrier was lost")) << two.err;
  Ended none = Answer();
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(machine->PendingKeys().empty());
}

// Set-up mistakes, run as a board runs the door (no terminal): each says
// what went wrong on standard error; the exit codes stay the door's own.
TEST_F(BoardNode, MisuseIsToldOnStandardError) {
  const std::string missing_dir = (dir / "nowhere").string();
  const std::string refused = "connect:127.0.0.1:" + std::to_string(ClosedPort());
  fs::create_directories(dir / "empty");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;  // value "-": unset
    std::vector<std::string> args;
    bool caller;
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {"FOSSIL unset",
       {},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL is not set", "vok: Fossil not installed"}},
      {"FOSSIL=bogus",
       {{"FOSSIL", "bogus"}},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL=bogus: not a kind of line", "vok: Fossil not installed"}},
      {"telnet:99",
       {{"FOSSIL", "telnet:99"}},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL=telnet:99: descriptor 99 is not open", "vok: Fossil not installed"}},
      {"fd:abc",
       {{"FOSSIL", "fd:abc"}},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL=fd:abc: not a descriptor number", "vok: Fossil not installed"}},
      {"serial:/dev/none",
       {{"FOSSIL", "serial:/dev/none"}},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL=serial:/dev/none: cannot open /dev/none", "vok: Fossil not installed"}},
      {"connect refused",
       {{"FOSSIL", refused}},
       {"TWO"},
       false,
       0,
       {"vok: FOSSIL=" + refused + ": Connection refused", "vok: Fossil not installed"}},
      {"connect to a name",
       {{"FOSSIL", "connect:board.example:23"}},
       {"TWO"},
       false,
       0,
       {"not a numeric address nor localhost", "vok: Fossil not installed"}},
      {"connect without port",
       {{"FOSSIL", "connect:127.0.0.1"}},
       {"TWO"},
       false,
       0,
       {"give HOST:PORT", "vok: Fossil not installed"}},
      {"connect port 0",
       {{"FOSSIL", "connect:127.0.0.1:0"}},
       {"TWO"},
       false,
       0,
       {"give HOST:PORT", "vok: Fossil not installed"}},
      {"connect port too big",
       {{"FOSSIL", "connect:127.0.0.1:65536"}},
       {"TWO"},
       false,
       0,
       {"give HOST:PORT", "vok: Fossil not installed"}},
      {"RA unset",
       {{"RA", "-"}},
       {"TWO"},
       true,
       4,
       {"vok: Could not find dorinfo1.def", "vok: exit code 4: the drop file"}},
      {"RA names a missing directory",
       {{"RA", missing_dir}},
       {"TWO"},
       true,
       6,
       {"vok: A Directory Change error has occured trying to locate " + missing_dir,
        "vok: exit code 6: a configured directory does not exist"}},
      {"no random yes/no prompt",
       {},
       {"/M", (dir / "empty").string()},
       true,
       0,
       {"vok: No files found: no *.VYK file in " + (dir / "empty").string()}},
      {"no random prompt",
       {},
       {"/R", (dir / "empty").string()},
       true,
       0,
       {"vok: No files found: no *.VOK file in " + (dir / "empty").string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> saved = env;
    for (const auto& [name, value] : c.env) {
      if (value == "-") {
        env.erase(name);
      } else {
        env[name] = value;
      }
    }
    Ended e = Run("vok", c.args, c.caller);
    env = saved;
    EXPECT_EQ(e.exit_code, c.exit_code);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(e.err, line)) << e.err;
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), std::string(2363, '\0'));
  }
  // The help screen (no parameters) is the door's own answer, no early end.
  Ended help = Run("vok", {});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  // A run-time error's code is a DOS error number, not one of the door's
  // own codes: a drop file that cannot be opened ends with 5 (access
  // denied), which is not "EXITINFO.BBS missing".
  fs::rename(board / "dorinfo1.def", dir / "dorinfo1.keep");
  fs::create_directories(board / "dorinfo1.def");
  Ended run_error = Run("vok", {"TWO"}, true);
  EXPECT_EQ(run_error.exit_code, 5);
  EXPECT_EQ(run_error.err,
            "vok: Runtime error 5\nvok: exit code 5: a file operation failed: DOS error 5, "
            "access denied\n");
  fs::remove(board / "dorinfo1.def");
  fs::rename(dir / "dorinfo1.keep", board / "dorinfo1.def");
  // A missing EXITINFO.BBS (5), and an image that is no image (9, the
  // file unchanged).
  fs::remove(board / "EXITINFO.BBS");
  Ended no_record = Run("vok", {"TWO"}, true);
  EXPECT_EQ(no_record.exit_code, 5);
  EXPECT_TRUE(Has(no_record.err, "ExitInfo.BBS Not Found!")) << no_record.err;
  EXPECT_TRUE(Has(no_record.err, "vok: exit code 5: EXITINFO.BBS is missing")) << no_record.err;
  std::string noise(1 << 20, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 2654435761u >> 24);
  WriteFile(dir / "noise.img", noise);
  fs::permissions(dir / "noise.img", fs::perms::owner_read | fs::perms::owner_write);
  env["VOK_PC"] = (dir / "noise.img").string();
  for (const char* program : {"vok", "brux"}) {
    SCOPED_TRACE(program);
    Ended e = Run(program, {"/L", "TWO"});
    EXPECT_EQ(e.exit_code, 9);
    EXPECT_TRUE(Has(e.err, std::string(program) + ": machine image " +
                               (dir / "noise.img").string() + " refused"))
        << e.err;
    EXPECT_TRUE(ReadFile(dir / "noise.img") == noise) << "the file must stay as it was";
  }
}

// A named prompt that does not exist: one warning while the door waits as
// it would, and one debug-log line, in the node's home.
TEST_F(BoardNode, MissingNamedPromptIsWarnedOnceAndLogged) {
  fs::create_directories(dir / "home");
  env["VOK_HOME"] = "home";  // relative: from the directory the door starts in
  CaptureOutput();
  Child vok = Start("vok", {"/#", "board.ans", "NOPE", "/!", "/debug"}, true);
  const std::string warning = "prompt NOPE not found: no NOPE.VYK nor NOPE.VOK";
  for (int i = 0; i < 400 && !Has(StderrSoFar(), warning); ++i) usleep(10000);
  EXPECT_EQ(StderrSoFar(), "vok: " + warning + "\n");
  vok.process.Signal(SIGTERM);
  Ended e = Finish(vok);
  EXPECT_EQ(e.exit_code, 1);
  EXPECT_EQ(e.err, "vok: " + warning + "\nvok: exit code 1: ended by signal SIGTERM\n");
  EXPECT_TRUE(Has(ReadFile(dir / "home" / "DEBUG001.QND"), warning));
}

// A prompt named by a host path is a name, not a switch.
TEST_F(BoardNode, MissingPromptNamedByAPathIsWarnedByItsName) {
  const std::string name = (dir / "NOPE").string();
  CaptureOutput();
  Child vok = Start("vok", {name, "/!"}, true);
  const std::string warning =
      "prompt " + name + " not found: no " + name + ".VYK nor " + name + ".VOK";
  for (int i = 0; i < 400 && !Has(StderrSoFar(), warning); ++i) usleep(10000);
  vok.process.Signal(SIGTERM);
  Ended e = Finish(vok);
  EXPECT_TRUE(Has(e.err, "vok: " + warning + "\n")) << e.err;
  EXPECT_FALSE(Has(e.err, "no prompt named")) << e.err;
}

// A prompt deleted while it plays: the door ends (exit 0, nothing left for
// the board) with a line that says so, by a name as given or a host path.
TEST_F(BoardNode, PromptThatVanishesWhileItPlaysEndsTheDoorAndSaysSo) {
  for (const std::string& name : {std::string("TWO"), (dir / "TWO").string()}) {
    SCOPED_TRACE(name);
    WriteFile(dir / "TWO.VOK", kTwoFrames);
    CaptureOutput();
    Child vok = Start("vok", {name, "/!"}, true);
    ReadCaller(vok, "Bye");
    fs::remove(dir / "TWO.VOK");
    Ended e = Finish(vok);
    EXPECT_EQ(e.exit_code, 0);
    EXPECT_EQ(e.err, "vok: prompt " + name +
                         ".VOK vanished while it played: the door ends without an answer\n");
    Ended answer = Answer();
    EXPECT_EQ(answer.out, "") << "keys left for the board";
  }
}

// When standard error is the caller's line (an inherited descriptor named
// by fd:N, or the stdio door's standard streams), nothing of it reaches
// the caller.
TEST_F(BoardNode, NoSysopLinesOnTheCallersLine) {
  fs::remove(board / "EXITINFO.BBS");
  for (bool stdio : {false, true}) {
    SCOPED_TRACE(stdio ? "stdio" : "fd:2");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    env["FOSSIL"] = stdio ? "stdio" : "fd:2";
    child_stderr = pair[1];
    if (stdio) child_stdin = child_stdout = pair[1];
    Child vok = Start("vok", {"TWO"}, false);
    close(pair[1]);
    child_stdin = child_stdout = child_stderr = -1;
    vok.line = std::make_unique<support::CallerLine>(pair[0]);
    EXPECT_EQ(Wait(vok), 5);
    EXPECT_FALSE(Has(received, "vok:")) << received;
  }
}

// FOSSIL=stdio as boards give it: carrier follows the input side, so
// output to a file or /dev/null is no hang-up; the input's end still is.
TEST_F(BoardNode, StdioOutputToAFileOrDevNullIsNoHangUp) {
  env["FOSSIL"] = "stdio";
  for (bool to_file : {true, false}) {
    SCOPED_TRACE(to_file ? "file" : "/dev/null");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fs::path output = dir / "caller.out";
    child_stdin = pair[1];
    child_stdout = open(to_file ? output.c_str() : "/dev/null",
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child vok = Start("vok", {"TWO", "/!"}, false);
    close(pair[1]);
    close(child_stdout);
    child_stdin = child_stdout = -1;
    if (to_file) {
      for (int i = 0; i < 500 && !Has(ReadFile(output), "Bye"); ++i) usleep(10000);
      EXPECT_TRUE(Has(ReadFile(output), "Hello")) << ReadFile(output);
    }
    ASSERT_EQ(send(pair[0], "\r", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(Wait(vok), 0);
    EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(8, 0x1C0D));
    ASSERT_EQ(Answer().out, kEightEnters);
    close(pair[0]);
  }
  // The caller's side going away is still lost carrier.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  child_stdin = pair[1];
  child_stdout = open((dir / "caller.out").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  Child vok = Start("vok", {"TWO", "/!"}, false);
  close(pair[1]);
  close(child_stdout);
  child_stdin = child_stdout = -1;
  close(pair[0]);
  EXPECT_EQ(Wait(vok), 1);
}

// FOSSIL=connect:HOST:PORT: the door connects to the board's server; raw
// bytes both ways, carrier lost when the server closes.
TEST_F(BoardNode, ConnectBackSocketCarriesTheCall) {
  const struct {
    const char* host;
    bool answer;
  } cases[] = {{"127.0.0.1", true}, {"localhost", true}, {"127.0.0.1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.answer ? " answers" : " hangs up"));
    support::Listener listener;
    env["FOSSIL"] = std::string("connect:") + c.host + ":" + std::to_string(listener.port());
    CaptureOutput();
    Child vok = Start("vok", {"TWO", "/!"}, false);
    vok.line = std::make_unique<support::CallerLine>(listener.Accept(std::chrono::seconds(10)));
    ASSERT_GE(vok.line->caller(), 0) << "the door did not connect";
    std::string seen = ReadCaller(vok, "Bye");
    EXPECT_TRUE(Has(seen, "\x1b[10;5H")) << "raw bytes, no telnet";
    EXPECT_FALSE(Has(seen, "\xff")) << "no telnet negotiation";
    if (c.answer) {
      // A byte FFh is a key like any other, not a telnet command.
      SendCaller(vok, "\xff\r");
    } else {
      vok.line->HangUp();
    }
    Ended e = Finish(vok);
    EXPECT_EQ(e.exit_code, c.answer ? 0 : 1) << e.err;
    EXPECT_EQ(Answer().out, c.answer ? kEightEnters : "");
  }
}

// A board may start the door with standard error closed: the socket the
// door connects takes no standard descriptor's number, and no sysop line
// (here the missing prompt's warning) reaches the caller.
TEST_F(BoardNode, ClosedStandardErrorSendsNothingToTheCaller) {
  support::Listener listener;
  env["FOSSIL"] = "connect:127.0.0.1:" + std::to_string(listener.port());
  Child vok = Start(
      "/bin/sh",
      {"-c", "exec 2>&-; exec \"$0\" \"$@\"", (BuildDir() / "vok").string(), "NOPE", "/!"}, false);
  vok.line = std::make_unique<support::CallerLine>(listener.Accept(std::chrono::seconds(10)));
  ASSERT_GE(vok.line->caller(), 0) << "the door did not connect";
  ReadCaller(vok, "\x1b[", 10);  // the pass colour: the prompt was looked for
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_FALSE(Has(received, "vok:")) << received;
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(8, 0x1C0D));
}

// A server that never completes the connection (its queue is full: one
// connection waits to be accepted, and a listen queue of 0 holds no more)
// is no driver once the bound has passed.
TEST_F(BoardNode, ConnectThatNeverCompletesIsNoDriver) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string setting = "connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  env["FOSSIL"] = setting;
  Ended e = Run("vok", {"TWO", "/!"});
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_TRUE(Has(e.err, "vok: FOSSIL=" + setting + ": not connected within 5 seconds")) << e.err;
  EXPECT_TRUE(Has(e.err, "vok: Fossil not installed")) << e.err;
  close(filler);
  close(listener);
}

}  // namespace
}  // namespace voktest
