// vok-door: the one command a board runs for a door call on a node. It
// checks the node's set-up, prepares the directory the door runs on from
// the drop file as the board wrote it, empties the node's keyboard buffer,
// runs vok on the caller's line, tidies, recovers the board's record after
// a failed run and writes one line per call to the node's log.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "door.h"

namespace {

constexpr char kUsage[] =
    "usage: vok-door [--check] NODE DROP LINE PROMPT [SWITCH...]\n"
    "       vok-door --help | --version\n"
    "Runs vok for the caller on node NODE of a board, from the drop file the\n"
    "board wrote. The node's home is $VOK_NODES/nodeNODE (/var/lib/vok/nodeNODE\n"
    "when VOK_NODES is unset), with the machine image pc.img, the log vok.log\n"
    "(one line per call, and vok's own messages) and the settings door.conf.\n"
    "  DROP    the drop file (DORINFO1.DEF, DORINFOn.DEF, DOOR32.SYS, DOOR.SYS,\n"
    "          any case) or its directory\n"
    "  LINE    stdio      the caller on standard input and output\n"
    "          fd:N       an inherited socket carrying raw bytes\n"
    "          telnet:N   an inherited telnet socket (also a bare N)\n"
    "          port:N     connect back to the board on 127.0.0.1 port N\n"
    "          door32     the socket and kind DOOR32.SYS names\n"
    "  PROMPT  the prompt, with or without .VOK/.VYK, or /R DIR, /M DIR\n"
    "  SWITCH  vok's switches (/! ...)\n"
    "  --check no caller: checks the node, one line each, ok or what to fix\n"
    "Where the board keeps an EXITINFO.BBS beside its drop file the door runs on\n"
    "the board's directory; otherwise on the node's run/ with an empty one.\n"
    "Every call starts with the node's keyboard buffer empty; afterwards the\n"
    "answer waits for `VOK_PC=NODE_HOME/pc.img vokpc answer`.\n"
    "\n"
    "%s"
    "\n"
    "vok.log gets one line per call: the local time, node, caller, prompt, exit\n"
    "code and its meaning, the answer (\\r for a CR) and the duration. After an\n"
    "exit other than 0 vok-door puts the board's record back as `vokpc recover`.\n"
    "\n"
    "Exit codes: vok's own when it ran (0 answered; 1 carrier lost or a signal;\n"
    "  2 time used up; 3 caller inactive; 5 EXITINFO.BBS missing, a conversion\n"
    "  step failed or the record not put back; ... see vok --help); 10 nothing\n"
    "  was started: the node's set-up is wrong (the reason on standard error and\n"
    "  in vok.log); 11 another door runs on the node's image (nothing touched).\n"
    "  --check: 0 when a call would work, else 10.\n";

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Standard error may be the caller's own line (a board that gives the
// door one pseudo-terminal): then the sysop reads the log only.
bool StandardErrorIsCallersLine(const DoorCall& call) {
  if (call.check_only) return false;
  if (call.line == "stdio") {
    return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
  }
  // The socket's descriptor: as the line check found it, else as given.
  std::string line = call.fossil.empty() ? call.line : call.fossil;
  if (line.rfind("connect:", 0) == 0 || line.rfind("port:", 0) == 0) return false;
  size_t colon = line.rfind(':');
  std::string number = colon == std::string::npos ? line : line.substr(colon + 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  return SameFile(STDERR_FILENO, atoi(number.c_str()));
}

double SecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

void WriteLog(int log_fd, const std::string& line) {
  if (log_fd < 0) return;
  ssize_t put = write(log_fd, line.data(), line.size());
  (void)put;
}

void Say(const DoorCall& call, const std::string& text) {
  if (StandardErrorIsCallersLine(call)) return;
  fprintf(stderr, "vok-door: node %s: %s\n", call.node.c_str(), text.c_str());
}

// A call that starts nothing: the reason where the sysop looks, exit 10.
int SetUpWrong(const DoorCall& call, int log_fd, const std::string& reason, const timespec& start) {
  Say(call, reason + "; nothing started");
  WriteLog(log_fd,
           LogLine(call, kExitSetUpWrong, std::string(ExitMeaning(kExitSetUpWrong)) + ": " + reason,
                   "", SecondsSince(start)));
  return kExitSetUpWrong;
}

std::string FirstFault(const DoorCall& call) {
  for (const Check& check : call.checks) {
    if (!check.ok) return check.name + ": " + check.text;
  }
  return "";
}

// The checks in order; a call stops at the first that fails, a check of
// the node goes on where the rest does not depend on it.
void RunChecks(DoorCall& call) {
  if (!CheckNode(call)) return;
  // A dorinfo1.def a killed run left in a board's directory goes; while a
  // door runs on the node it is that door's own.
  if (!call.check_only && DoorRunningOn(call.image) == 0) RemoveLeftDorinfo(call.home);
  auto go_on = [&] { return call.check_only || !call.Failed(); };
  CheckSettings(call);
  if (!go_on()) return;
  bool drop = CheckDropFile(call);
  if (drop) CheckRunDirectory(call);
  if (!go_on()) return;
  if (drop || call.line != "door32") CheckLine(call);
  if (!go_on()) return;
  CheckPrompt(call);
  if (!go_on()) return;
  CheckImage(call);
  if (!go_on()) return;
  CheckProgram(call);
}

int CheckNodeOnly(DoorCall& call) {
  RunChecks(call);
  int faults = 0;
  for (const Check& check : call.checks) {
    printf("%s: %s: %s\n", check.name.c_str(), check.ok ? "ok" : "FIX", check.text.c_str());
    if (!check.ok) ++faults;
  }
  if (faults == 0) {
    printf("vok-door: node %s: a call would work\n", call.node.c_str());
  } else {
    printf("vok-door: node %s: %d to fix; a call would start nothing (exit 10)\n",
           call.node.c_str(), faults);
  }
  return fflush(stdout) == 0 && faults == 0 ? 0 : kExitSetUpWrong;
}

int Call(DoorCall& call) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  RunChecks(call);
  int log_fd = call.home.empty() ? -1 : OpenLog(call.home);
  if (call.Failed()) return SetUpWrong(call, log_fd, FirstFault(call), start);
  if (log_fd < 0) {
    return SetUpWrong(call, log_fd, "cannot write " + call.home + "/vok.log: " + Errno(), start);
  }
  // Another door on this node's image holds its keyboard buffer: this
  // call leaves it alone.
  if (pid_t door = DoorRunningOn(call.image)) {
    const std::string reason = "a door (vok, process " + std::to_string(door) + ") runs on " +
                               call.image + "; nothing touched";
    Say(call, reason);
    WriteLog(log_fd, LogLine(call, kExitAnotherDoorRuns,
                             std::string(ExitMeaning(kExitAnotherDoorRuns)) + ": " + reason, "",
                             SecondsSince(start)));
    return kExitAnotherDoorRuns;
  }
  std::string why;
  if (!PrepareRunDirectory(call, &why)) return SetUpWrong(call, log_fd, why, start);
  // A new call never inherits the last one's answer.
  if (!EmptyKeyboardBuffer(call.image, &why)) {
    TidyRunDirectory(call);
    return SetUpWrong(call, log_fd, why, start);
  }
  int code = RunVok(call, log_fd, &why);
  TidyRunDirectory(call);
  if (code < 0) return SetUpWrong(call, log_fd, why, start);

  std::string answer;
  std::string answer_why;
  PendingAnswer(call.image, &answer, &answer_why);
  std::string meaning = ExitMeaning(code);
  if (code != 0) {
    bool recovered = false;
    std::string recovery = RecoverRecord(call.run_dir, &recovered);
    meaning += "; recover: " + recovery;
    if (!recovered) Say(call, "the board's record in " + call.run_dir + ": " + recovery);
  }
  WriteLog(log_fd, LogLine(call, code, meaning, answer, SecondsSince(start)));
  close(log_fd);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // A board may start the door with a standard descriptor closed: the
  // first file opened would take its number (the log as standard error).
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return kExitSetUpWrong;
  }
  if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
    printf(kUsage, kSettingsHelp);
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
    printf("vok-door %s\n", VOK_VERSION);
    return 0;
  }
  DoorCall call;
  int first = 1;
  if (argc >= 2 && strcmp(argv[1], "--check") == 0) {
    call.check_only = true;
    first = 2;
  }
  if (argc - first < 4) {
    fprintf(stderr, kUsage, kSettingsHelp);
    return kExitSetUpWrong;
  }
  call.node = argv[first];
  call.drop = argv[first + 1];
  call.line = argv[first + 2];
  call.vok_args.assign(argv + first + 3, argv + argc);
  return call.check_only ? CheckNodeOnly(call) : Call(call);
}
