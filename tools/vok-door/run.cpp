// vok started for the call: its environment, its standard error on the
// node's log, the hang-up signals passed on to it; then the board's record
// put back when it did not end normally.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dir_lock.h"
#include "door.h"
#include "exitinfo/recovery.h"

// Runs vok as a child with a rebuilt environment and its standard error on the log, waits for it
// and returns its exit code; RecoverRecord separately runs the record's recovery under the
// directory lock. RunVok and the signal handler PassOn share g_child, so the hang-up signals stay
// blocked from before the fork until that number and the handlers are set. A close-on-exec pipe
// tells a failed start from an exit of vok's own.
extern char** environ;

namespace {

constexpr int kHangUpSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

volatile sig_atomic_t g_child = 0;

// Runs as a signal handler, so it does no more than call kill. The test matters: kill with 0 would
// signal this process's whole group.
void PassOn(int signal) {
  if (g_child > 0) kill(static_cast<pid_t>(g_child), signal);
}

std::vector<std::string> VokEnvironment(const DoorCall& call) {
  // The "=" makes each match exact. Inherited entries are dropped so that none competes with those
  // added below; FOSSIL goes even when the call has none to set.
  const char* replaced[] = {"RA=", "FOSSIL=", "VOK_PC=", "VOK_HOME=", "VOK_CHARSET="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool keep = true;
    for (const char* name : replaced) {
      if (strncmp(*e, name, strlen(name)) == 0) keep = false;
    }
    // VOK_CHARSET stays as the board set it unless the node's settings say.
    if (!keep && strncmp(*e, "VOK_CHARSET=", 12) == 0 && call.settings.charset.empty()) keep = true;
    if (keep) env.push_back(*e);
  }
  env.push_back("RA=" + call.run_dir);
  if (!call.fossil.empty()) env.push_back("FOSSIL=" + call.fossil);
  env.push_back("VOK_PC=" + call.image);
  env.push_back("VOK_HOME=" + call.home);
  if (!call.settings.charset.empty()) env.push_back("VOK_CHARSET=" + call.settings.charset);
  return env;
}

// The pointers lead into `texts`, which must outlive them unchanged; the closing null is the end
// mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int RunVok(const DoorCall& call, int log_fd, std::string* why) {
  std::vector<std::string> args = {call.vok};
  args.insert(args.end(), call.vok_args.begin(), call.vok_args.end());
  std::vector<std::string> env = VokEnvironment(call);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  int failed[2];
  if (pipe2(failed, O_CLOEXEC) != 0) {
    *why = "cannot start vok: " + Errno();
    return -1;
  }
  // The signals wait until the child's number is known.
  sigset_t hang_ups, before;
  sigemptyset(&hang_ups);
  for (int s : kHangUpSignals) sigaddset(&hang_ups, s);
  sigprocmask(SIG_BLOCK, &hang_ups, &before);
  pid_t pid = fork();
  if (pid == 0) {
    // Ignored signals and the signal mask both survive exec, so the child resets them or vok might
    // never see a hang-up.
    for (int s : kHangUpSignals) signal(s, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (log_fd >= 0) dup2(log_fd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    int e = errno;
    ssize_t put = write(failed[1], &e, sizeof e);
    (void)put;
    _exit(127);
  }
  // With this end closed, a successful exec closes the last writer and the read below gets 0
  // bytes.
  close(failed[1]);
  if (pid < 0) {
    *why = "cannot start vok: " + Errno();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(failed[0]);
    return -1;
  }
  g_child = pid;
  struct sigaction action = {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  for (int s : kHangUpSignals) sigaction(s, &action, nullptr);
  // A signal that arrived since the block is delivered now, and PassOn already knows the child.
  sigprocmask(SIG_SETMASK, &before, nullptr);

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(failed[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(failed[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may go to another process. The handlers stay installed, so a later
  // hang-up does nothing and the caller can still tidy.
  g_child = 0;
  // Tested before the status, or the child's 127 would pass for vok's own code.
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    *why = "cannot start " + call.vok + ": " + strerror(exec_error);
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;  // ended by a signal, as vok itself reports one
}

std::string RecoverRecord(const std::string& dir, bool* ok) {
  String dos_dir(dir.c_str());
  *ok = false;
  // A differing length means the path did not fit whole, and recovery would work on some other
  // directory.
  if (dos_dir.Length() != dir.size()) return "the directory's name is too long to recover in";
  if (dos_dir.Last() != '/' && dos_dir.Last() != '\\') dos_dir += '\\';
  if (TakeDirectoryLock(dos_dir.CStr()) == kDirectoryBusy) {
    return "a door is running on " + dir + "; nothing touched";
  }
  RecoveryReport report = RecoverExitInfo(dos_dir, kRecoverByCommand);
  ReleaseDirectoryLock();
  std::string detail = report.detail.CStr();
  // Only the first two outcomes set `ok`; an unknown one counts as a failure.
  switch (report.outcome) {
    case kNothingLeft:
      *ok = true;
      return "nothing left to recover";
    case kRecordBack:
      *ok = true;
      return detail.empty() ? "the board's record is back" : detail;
    case kLeftAsFound:
      return "the board's record cannot be told; files left as found: " + detail;
    case kRecoveryFailed:
    default:
      return detail + "; the backup is kept";
  }
}
