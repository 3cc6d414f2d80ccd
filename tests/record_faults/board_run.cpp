/*
 * Each board gets a scratch directory holding a board directory, a link to the door program and an
 * environment map, and the programs under test run there as child processes. Door and Vokpc go
 * through Run, which pairs Spawn with WaitFor and turns the exit status and the captured output
 * files into a RunResult. OpenDoor splits that pair: its constructor spawns, Answer sends the key,
 * and Wait collects the result, so another door can run in between. The caller's line is a socket
 * pair whose far end the door finds as descriptor 3.
 */
#include "board_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace record_faults {
namespace {

// One frame at the top left.
constexpr char kTinyPrompt[] = "1\r\n0\r\n1\r\n1\r\n@X0EX\"\r\n";
constexpr char kDropFile[] =
    "THE FAULT BOARD\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
    "JANE\r\nCALLER\r\nTestville\r\n1\r\n100\r\n60\r\n";

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing or can't be opened gives an empty string, the same as an empty file;
// Board::Has tells the two apart.
std::string ReadText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Started {
  pid_t pid = -1;
  std::string out, err;  // the files standard output and error go to
};

// Starts `program` with `env` in `cwd`; descriptor 3 is `line` when given.
// Standard output and error go to files named after `tag` in `scratch`.
Started Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const fs::path& cwd,
              const fs::path& scratch, const std::string& tag, int line) {
  Started started{-1, (scratch / (tag + ".out")).string(), (scratch / (tag + ".err")).string()};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The socket ends are close-on-exec, and dup2 clears that flag on the copy. The child therefore
  // gets the line as descriptor 3 only, and children started at the same time by other threads
  // don't inherit it.
  if (line >= 0) posix_spawn_file_actions_adddup2(&actions, line, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_text, which must be complete before this loop and must outlive
  // posix_spawn; adding a string later could move the others. The same holds for envp and
  // env_text.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    started.pid = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// Waits for the end (code -1, and the program killed, after 30 s); with
// `kill_after`, kills it (SIGKILL) once that much time has passed.
RunResult WaitFor(const Started& started,
                  std::chrono::microseconds kill_after = std::chrono::microseconds(0)) {
  RunResult result;
  // A failed spawn returns the default code -1, the same code as a hang.
  if (started.pid < 0) return result;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(30);
  bool kill_sent = false;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(started.pid, &status, WNOHANG);
    if (done == started.pid) break;
    if (kill_after.count() > 0 && !kill_sent &&
        std::chrono::steady_clock::now() - start >= kill_after) {
      // The child has not been reaped yet, so its pid can't belong to another process. The loop
      // then goes on to waitpid, which reports 128 + 9 = 137, or the program's own code if it
      // ended just before the signal.
      kill(started.pid, SIGKILL);
      kill_sent = true;
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &status, 0);
      result.err = ReadText(started.err);
      return result;  // code -1: it hung
    }
    // The polling step also limits how precisely kill_after is met.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(started.out);
  result.err = ReadText(started.err);
  return result;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const fs::path& cwd,
              const fs::path& scratch, int line,
              std::chrono::microseconds kill_after = std::chrono::microseconds(0)) {
  // Runs on one board share the output files run.out and run.err, which each run truncates, so
  // they must not overlap. OpenDoor passes a tag of its own for this reason.
  return WaitFor(Spawn(program, args, env, cwd, scratch, "run", line), kill_after);
}

}  // namespace

Board::Board() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vok-record-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a zero byte.
  buf.push_back(0);
  if (mkdtemp(buf.data())) scratch_ = buf.data();
  board_ = scratch_ / "board";
  fs::create_directory(board_);
  WriteFile(scratch_ / "TINY.VOK", kTinyPrompt);
  // Started by a path in the scratch directory, the door keeps its debug
  // log there.
  fs::create_symlink(fs::path(VOK_BUILD_DIR) / "vok", scratch_ / "vok");
  const char* path = getenv("PATH");
  // This is the door's whole environment; nothing else is inherited from the test process. "fd:3"
  // has to match the descriptor number that Spawn gives the line.
  env_ = {{"VOK_PC", (scratch_ / "pc.img").string()},
          {"VOK_LOCAL", "off"},
          {"RA", board_.string()},
          {"VOK_CLOCK_RATE", "50"},
          {"FOSSIL", "fd:3"},
          {"PATH", path ? path : "/usr/bin:/bin"}};
}

Board::~Board() {
  Release();
  std::error_code ignored;
  // remove_all deletes the vok link itself and not the program it points to. The error code keeps
  // a failed removal from throwing out of the destructor.
  if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
}

void Board::Write(const Bytes& record, const char* quick, const char* sbbs) {
  WriteFile(board_ / "dorinfo1.def", kDropFile);
  WriteFile(board_ / "EXITINFO.BBS", std::string(record.begin(), record.end()));
  // A null leaves the variable as an earlier Write set it; it does not unset it.
  if (quick) env_["QUICK"] = quick;
  if (sbbs) env_["SBBS"] = sbbs;
}

Bytes Board::Read(const std::string& name) const {
  std::string text = ReadText(board_ / name);
  return Bytes(text.begin(), text.end());
}

void Board::Put(const std::string& name, const Bytes& bytes) const {
  WriteFile(board_ / name, std::string(bytes.begin(), bytes.end()));
}

void Board::Remove(const std::string& name) const {
  fs::remove(board_ / name);
}

std::string Board::Log() const {
  return ReadText(scratch_ / "DEBUG001.QND");
}

void Board::Hold() {
  Release();
  // Close-on-exec matters here: a child that inherited this descriptor would share the lock and
  // could keep it after Release.
  hold_fd_ = open(board_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The lock belongs to this open of the directory, so any other open conflicts with it, even in
  // the same process. That is why Hold releases its old descriptor first: a second Hold would
  // otherwise block on itself.
  if (hold_fd_ >= 0) flock(hold_fd_, LOCK_EX);
}

void Board::Release() {
  if (hold_fd_ >= 0) close(hold_fd_);
  hold_fd_ = -1;
}

bool Board::Has(const std::string& name) const {
  // symlink_status does not follow links, so a dangling link counts as present too.
  return fs::exists(fs::symlink_status(board_ / name));
}

std::vector<std::string> Board::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Sorting by byte value lets callers compare with a fixed list,
  // in which "EXITINFO.BBS" comes before "dorinfo1.def".
  std::sort(names.begin(), names.end());
  return names;
}

void Board::CopyFilesTo(const Board& other) const {
  // The target is emptied first because copy_file throws when the destination exists, and because
  // leftovers there would spoil the copy.
  for (const std::string& name : other.Entries()) fs::remove(other.board_ / name);
  for (const std::string& name : Entries()) fs::copy_file(board_ / name, other.board_ / name);
}

RunResult Board::Door(const Fault& fault, std::vector<std::string>* trace) const {
  std::map<std::string, std::string> env = env_;
  fs::path trace_path = scratch_ / "trace";
  // A fault with only kill_after set needs no interposer, since WaitFor sends that signal. A trace
  // without a fault still loads it, with VOK_FAULT_AT at 0.
  if (fault.at > 0 || trace) {
    env["LD_PRELOAD"] = std::string(VOK_BUILD_DIR) + "/testprograms/libfault_interposer.so";
    env["VOK_FAULT_DIR"] = board_.string();
    env["VOK_FAULT_AT"] = std::to_string(fault.at);
    env["VOK_FAULT_ACTION"] = fault.action;
    // A sanitized build's runtime accepts a library loaded before it.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  if (trace) {
    // Without this, the lines of an earlier run on this board could be read as this run's trace.
    fs::remove(trace_path);
    env["VOK_FAULT_TRACE"] = trace_path.string();
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return RunResult{};
  // The caller has answered before the door looks.
  send(pair[0], "\r", 1, MSG_NOSIGNAL);
  RunResult result = Run((scratch_ / "vok").string(), door_args_, env, scratch_, scratch_, pair[1],
                         fault.kill_after);
  // Both ends stay open until the run is over, so the door does not see the caller hang up while
  // it plays.
  close(pair[0]);
  close(pair[1]);
  if (trace) {
    std::istringstream lines(ReadText(trace_path));
    trace->clear();
    for (std::string line; std::getline(lines, line);) trace->push_back(line);
  }
  return result;
}

RunResult Board::Recover() const {
  return Vokpc({"recover", board_.string()});
}

RunResult Board::Vokpc(const std::vector<std::string>& args) const {
  // Only PATH is passed on, so QUICK, SBBS and the door's other settings do not reach vokpc.
  std::map<std::string, std::string> env = {{"PATH", env_.at("PATH")}};
  return Run(std::string(VOK_BUILD_DIR) + "/vokpc", args, env, scratch_, scratch_, -1);
}

}  // namespace record_faults

namespace record_faults {

// Defined here so that the header needs neither the thread nor the socket. If the socket pair
// can't be made, caller stays -1 and reader is not joinable, and the destructor checks for both.
struct OpenDoor::Line {
  int caller = -1;
  std::thread reader;
};

OpenDoor::OpenDoor(const Board& board, const std::string& tag) : line_(new Line) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  line_->caller = pair[0];
  // A node of its own: the other door's answer lands in another machine.
  std::map<std::string, std::string> env = board.env_;
  // The tag keeps this door's machine image and output files apart from pc.img and run.out, which
  // Door uses on the same board. With "first" they are first.img, first.out and first.err.
  env["VOK_PC"] = (board.scratch_ / (tag + ".img")).string();
  Started started = Spawn((board.scratch_ / "vok").string(), board.door_args_, env, board.scratch_,
                          board.scratch_, tag, pair[1]);
  // With this copy closed, the door holds the far end alone. When it exits, recv returns 0 and the
  // reader thread ends.
  close(pair[1]);
  pid_ = started.pid;
  out_ = started.out;
  err_ = started.err;
  // The caller reads what the door sends, so the door never waits on a
  // full line, until the door hangs up.
  int caller = pair[0];
  line_->reader = std::thread([caller] {
    char buffer[4096];
    while (recv(caller, buffer, sizeof buffer, 0) > 0) {
    }
  });
}

OpenDoor::~OpenDoor() {
  // Wait sets pid_ to -1 once the child is reaped, so a pid that may since have been reused is not
  // signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The order counts: shutdown wakes a reader blocked in recv, join waits for it, and only then is
  // the descriptor closed, so its number can't be reused under the reader. Deleting the Line with
  // the thread still joinable would terminate the program.
  if (line_->caller >= 0) shutdown(line_->caller, SHUT_RDWR);
  if (line_->reader.joinable()) line_->reader.join();
  if (line_->caller >= 0) close(line_->caller);
  delete line_;
}

void OpenDoor::Answer() const {
  // If the door has already gone, MSG_NOSIGNAL makes send fail instead of raising SIGPIPE in the
  // test process.
  send(line_->caller, "\r", 1, MSG_NOSIGNAL);
}

RunResult OpenDoor::Wait() {
  // Call Answer first: a door still waiting for its key is killed after 30 seconds and reported
  // with code -1.
  RunResult result = WaitFor(Started{pid_, out_, err_});
  pid_ = -1;
  return result;
}

}  // namespace record_faults
