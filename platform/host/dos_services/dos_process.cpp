// Environment, command line, program path and running a child program on
// the host. The child's output reaches the console through the ANSI
// driver, as a DOS program's output reaches a screen with ANSI.SYS.
#include "dos_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console.h"
#include "dos_services/ansi_console.h"
#include "dos_services/dos_paths.h"
#include "host_tools.h"
#include "machine/host_signals.h"

extern char** environ;

namespace {

constexpr uint16_t kDosNotEnoughMemory = 8;
constexpr uint16_t kDosBadEnvironment = 10;
constexpr uint16_t kDosBadFormat = 11;

bool g_have_command_line = false;
std::vector<std::string> g_params;  // parameters 1 and up
std::string g_program_path;

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, n) : std::string();
}

// The path the program was started by when it holds a slash (made
// absolute from the directory it started in, links not resolved, so a
// door started through a link finds its files beside the link), else the
// executable itself.
std::string StartPath(const char* argv0) {
  std::string started = argv0 ? argv0 : "";
  if (started.find('/') == std::string::npos) return ExecutablePath();
  if (started[0] == '/') return started;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return started;
  while (started.compare(0, 2, "./") == 0) started.erase(0, 2);
  std::string path = cwd;
  if (path.back() != '/') path += '/';
  return path + started;
}

// Without an explicit command line (a program whose start-up did not set
// one), the kernel's copy of it.
void EnsureCommandLine() {
  if (g_have_command_line) return;
  // Plain reads: the programs carry no stream library for this one file.
  std::string all;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    close(fd);
  }
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  HostSetCommandLine(static_cast<int>(argv.size()), argv.data());
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

uint16_t SpawnError(int error) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case ENOEXEC:
      return kDosBadFormat;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case E2BIG:
      return kDosBadEnvironment;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosAccessDenied;
  }
}

// The command tail split at blanks, no shell in between.
std::vector<std::string> SplitTail(const char* tail) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = tail; *p; p++) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Host programs end lines with LF alone; on a DOS console that would only
// step down, so each bare LF gets its CR.
class LineEnds {
 public:
  void Feed(const char* bytes, size_t count) {
    std::string out;
    out.reserve(count + count / 8);
    for (size_t i = 0; i < count; i++) {
      if (bytes[i] == '\n' && !after_cr_) out += '\r';
      out += bytes[i];
      after_cr_ = bytes[i] == '\r';
    }
    AnsiConsoleFeed(out.data(), out.size());
  }

 private:
  bool after_cr_ = false;
};

// A termination signal while the child runs: the child is ended too, and
// the program goes through its exit chain.
void CheckTermination(pid_t child) {
  if (HostTerminationRequested() && HostSignalWakeFd() >= 0) {
    kill(child, SIGTERM);
    HostCheckTermination();
  }
}

// Copies the child's output onto the console until it closes its end.
void ShowOutput(int fd, pid_t child) {
  LineEnds line_ends;
  char buffer[4096];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {HostSignalWakeFd(), POLLIN, 0}};
    int ready = poll(p, p[1].fd >= 0 ? 2 : 1, -1);
    CheckTermination(child);
    if (ready < 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    line_ends.Feed(buffer, static_cast<size_t>(n));
  }
}

uint8_t WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0xFF;
    CheckTermination(pid);
  }
  if (WIFEXITED(status)) return static_cast<uint8_t>(WEXITSTATUS(status));
  return static_cast<uint8_t>(128 + WTERMSIG(status));  // as a shell tells it
}

}  // namespace

void HostSetCommandLine(int argc, const char* const* argv) {
  g_have_command_line = true;
  g_params.clear();
  for (int i = 1; i < argc; i++) g_params.push_back(argv[i] ? argv[i] : "");
  g_program_path = StartPath(argc > 0 ? argv[0] : nullptr);
}

bool GetEnvironmentVariable(const char* name, String* value) {
  if (const char* exact = getenv(name)) {
    value->Assign(exact);
    return true;
  }
  size_t length = strlen(name);
  for (char** e = environ; e && *e; e++) {
    const char* entry = *e;
    if (strlen(entry) <= length || entry[length] != '=') continue;
    bool same = true;
    for (size_t i = 0; i < length && same; i++) same = AsciiLower(entry[i]) == AsciiLower(name[i]);
    if (same) {
      value->Assign(entry + length + 1);
      return true;
    }
  }
  value->Clear();
  return false;
}

uint16_t ParamCount() {
  EnsureCommandLine();
  return g_params.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(g_params.size());
}

String ParamStr(uint16_t index) {
  EnsureCommandLine();
  if (index == 0) return String(g_program_path.c_str());
  if (index > g_params.size()) return String();
  return String(g_params[index - 1].c_str());
}

const char* ProgramPath() {
  EnsureCommandLine();
  return g_program_path.c_str();
}

// VOK_HOME, made absolute: the door may change its directory later.
const char* ProgramHome() {
  static std::string home;
  const char* named = getenv("VOK_HOME");
  if (!named || !*named) return "";
  home = named;
  if (home[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) home = std::string(cwd) + "/" + home;
  }
  if (home.back() != '/') home += '/';
  return home.c_str();
}

uint16_t DosExec(const char* program, const char* command_tail, uint8_t* child_exit_code) {
  *child_exit_code = 0;
  ResolvedPath exe;
  uint16_t status = DosResolvePath(program, false, &exe);
  if (status != kDosOk) return status;
  if (S_ISDIR(exe.st.st_mode)) return kDosAccessDenied;

  std::vector<std::string> words = SplitTail(command_tail);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.host.c_str()));
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return kDosTooManyOpenFiles;
  // The child gets no input, its output and errors through the pipe, and
  // nothing else of ours: not the caller's line, not the machine's image.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string cwd = DosCurrentHostDirectory();
  if (DosCurrentDrive() != kHostTreeDrive) {
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  // Signal dispositions and mask as a freshly started program has them
  // (the door ignores SIGPIPE; its child must not inherit that).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t set;
  sigemptyset(&set);
  posix_spawnattr_setsigmask(&attributes, &set);
  sigaddset(&set, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &set);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int error = posix_spawn(&pid, exe.host.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (error != 0) {
    close(out[0]);
    return SpawnError(error);
  }

  // The child's colours are its own, as ANSI.SYS keeps its own apart from
  // the program that started it.
  uint8_t attribute = ConsoleAttribute();
  AnsiConsoleReset();
  ShowOutput(out[0], pid);
  close(out[0]);
  *child_exit_code = WaitFor(pid);
  ConsoleSetAttribute(attribute);
  return kDosOk;
}
