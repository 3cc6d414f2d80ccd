// The sysop's lines on standard error: what a program that ends early or
// fails showed on the local screen, and what its exit code means. A board
// runs the door without a terminal, so the image's screen is not where the
// sysop looks.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fossil/host_callers_line.h"
#include "machine/host_image_watch.h"
#include "machine/host_signals.h"
#include "machine/host_stderr_lines.h"
#include "programs/program_about.h"
#include "runtime.h"
#include "sysop_lines.h"
#include "view/host_local_view.h"

namespace {

std::vector<std::string> g_held;  // lines waiting for the live view to go
bool g_ended = false;

// Standard error as the program was started with it. A board may start the
// door with descriptor 2 closed; a file the door opens later can then get
// that number, and the lines must not land in it.
bool g_remembered = false;
bool g_was_open = false;
struct stat g_started_with;

int g_run_error = -1;  // the number of the run-time error that ended it

// What a run-time error's number says (the exit code is that number).
std::string RunErrorMeaning(int code) {
  const char* what = nullptr;
  switch (code) {
    case kDosFileNotFound:
      what = "file not found";
      break;
    case kDosPathNotFound:
      what = "path not found";
      break;
    case kDosTooManyOpenFiles:
      what = "too many open files";
      break;
    case kDosAccessDenied:
      what = "access denied";
      break;
    case kDosInvalidHandle:
      what = "invalid handle";
      break;
    case kRunDiskReadError:
      what = "read error";
      break;
    case kRunDiskWriteError:
      what = "write error (disk full?)";
      break;
    case kRunFileNotOpen:
      what = "file not open";
      break;
    default:
      break;
  }
  std::string meaning = "a file operation failed: DOS error " + std::to_string(code);
  return what ? meaning + ", " + what : meaning;
}

bool StillTheStartedStandardError() {
  if (!g_remembered) return true;  // in-process tests: the test's own
  struct stat now;
  return g_was_open && fstat(STDERR_FILENO, &now) == 0 && now.st_dev == g_started_with.st_dev &&
         now.st_ino == g_started_with.st_ino;
}

const char* ProgramName() {
  const HostProgramAbout* about = HostThisProgram();
  return about ? about->name : program_invocation_short_name;
}

void WriteLine(const std::string& text) {
  if (!StillTheStartedStandardError()) return;
  if (HostIsCallersLine(STDERR_FILENO)) return;  // the caller must not read it
  std::string line = std::string(ProgramName()) + ": " + text + "\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void HostRememberStandardError() {
  g_remembered = true;
  g_was_open = fstat(STDERR_FILENO, &g_started_with) == 0;
}

void HostNoteRunError(int code) {
  g_run_error = code;
}

void HostReportLine(const char* text) {
  if (g_ended) return;
  if (HostLocalViewShown()) {
    g_held.emplace_back(text);
  } else {
    WriteLine(text);
  }
}

void HostReportEnd(int exit_code) {
  if (g_ended) return;
  g_ended = true;
  for (const std::string& line : g_held) WriteLine(line);
  g_held.clear();
  const HostProgramAbout* about = HostThisProgram();
  if (exit_code == 0 || !about) return;
  int sig = HostTerminationSignal();
  std::string meaning = exit_code == g_run_error ? RunErrorMeaning(exit_code)
                        : sig != 0 && exit_code == 1
                            ? std::string("ended by signal SIG") + sigabbrev_np(sig)
                            : about->exit_meaning(exit_code);
  if (exit_code == 1 && sig == 0 && HostMachineRestartSeen()) meaning = "machine restart";
  WriteLine("exit code " + std::to_string(exit_code) + ": " + meaning);
}

void SysopLine(const char* text) {
  HostReportLine(text);
}
