/*
 * Starts child programs with fork and execve and follows them through wait4 and /proc. Start
 * resolves the program and builds its arguments before forking, then returns a Process holding the
 * pid; RunToEnd and RunCaptured build on it and on Wait. A positive pid_ stands for a child still
 * to be reaped: Wait and the moves set it to -1, after which Wait, Signal and the destructor leave
 * that number alone.
 */
#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/files.h"

extern char** environ;

namespace support {

namespace fs = std::filesystem;

Environment InheritedEnvironment() {
  Environment env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t equals = entry.find('=');
    // Splits at the first "=", so "A=b=c" gives the name A and the value "b=c"; an entry without
    // one is dropped.
    if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return env;
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), started_(other.started_) {
  other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  // Without this check, moving an object onto itself would kill its own child.
  if (this != &other) {
    this->~Process();
    pid_ = other.pid_;
    started_ = other.started_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends soon; it keeps the child from staying a
    // zombie.
    waitpid(pid_, nullptr, 0);
  }
}

bool Process::Running() const {
  return pid_ > 0 && IsRunning(pid_);
}

Exit Process::Wait(std::chrono::milliseconds patience, const std::function<void()>& meanwhile) {
  Exit result;
  if (pid_ <= 0) return result;
  int status = 0;
  rusage usage{};
  bool ended = WaitUntil(
      [&] {
        // WNOHANG gives 0 while the child runs, so `meanwhile` is called only after a look that
        // found it alive.
        if (wait4(pid_, &status, WNOHANG, &usage) == pid_) return true;
        if (meanwhile) meanwhile();
        return false;
      },
      patience);
  if (!ended) {
    kill(pid_, SIGKILL);
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    return result;
  }
  result.wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Seconds and microseconds are summed apart, so no carry is needed: 1 s + 0 s and 700000 +
  // 600000 us give 2.3.
  result.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // A child ended by SIGKILL (9) gives 137.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return result;
}

void Process::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

double Process::CpuSeconds() const {
  return CpuSecondsOf(pid_);
}

namespace {

std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  fs::path built = BuildDir() / program;
  if (access(built.c_str(), X_OK) == 0) return built.string();
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH field means the current directory.
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  // execve does not search PATH, so a name that is not in the child's directory either ends the
  // child with 127.
  return program;
}

}  // namespace

Process Start(const std::string& program, const std::vector<std::string>& args,
              const Environment& env, const std::map<int, int>& fds, const fs::path& cwd) {
  std::string path = ProgramPath(program);
  std::vector<std::string> argv_strings = {path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  // The pointers refer into the string vectors, which must not grow from here on.
  std::vector<char*> argv, envp;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  Process p;
  p.started_ = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Moved out of the way first, so no target number hides a source.
    std::vector<std::pair<int, int>> moved;
    for (const auto& [target, source] : fds)
      moved.push_back({target, source < 0 ? -1 : fcntl(source, F_DUPFD_CLOEXEC, 100)});
    for (const auto& [target, source] : moved) {
      if (source < 0) {
        close(target);
      } else {
        dup2(source, target);  // the copy is not close-on-exec
      }
    }
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);  // only its copies stay
    // A target mapped to -1 counts as mapped too, so it stays closed instead of getting /dev/null.
    if (!fds.count(0)) dup2(devnull, 0);
    if (!fds.count(1)) dup2(devnull, 1);
    // Comes before execve, so a relative program path counts from `cwd`. _exit skips the exit
    // handlers and stdio buffers copied from the test.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A failed fork stores -1 here, and Wait then returns code -1 at once.
  p.pid_ = pid;
  return p;
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const Environment& env, const fs::path& cwd) {
  return Start(program, args, env, {}, cwd).Wait().code;
}

Captured RunCaptured(const std::string& program, const std::vector<std::string>& args,
                     const Environment& env, const fs::path& cwd) {
  Captured result;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  Process child = Start(program, args, env, {{1, out[1]}, {2, err[1]}}, cwd);
  // While the parent held these write ends, read would never report the end and the loop below
  // would not finish.
  close(out[1]);
  close(err[1]);
  pollfd polls[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // Both pipes are drained together: reading one to its end first could leave the child blocked on
  // the other, full one.
  while (open_count > 0) {
    if (poll(polls, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(polls[i].fd);
        // poll skips negative descriptors and sets their revents to 0.
        polls[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& p : polls)
    if (p.fd >= 0) close(p.fd);
  result.code = child.Wait().code;
  return result;
}

bool IsRunning(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may hold spaces or ")" itself, so the last ")" is
  // what counts: in "7 (a) b) S 1" the state S is two characters after it.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

double CpuSecondsOf(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Counting starts at 3 because the text after the name begins with the state, the third field.
  // Fields 14 and 15 are in clock ticks: 150 + 50 at 100 per second give 2.0.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> ProcessesWith(const std::string& program, const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    // Names that are not numbers, such as "self", become 0 and are skipped.
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::string base = "/proc/" + std::to_string(pid);
    std::error_code ec;
    fs::path exe = fs::read_symlink(base + "/exe", ec);
    // The link cannot be read for a process that has just ended or that this user may not inspect.
    if (ec || exe.filename() != program) continue;
    // Entries end in NUL bytes and are compared whole, so "A=1" does not match "A=10".
    std::stringstream entries(ReadFile(base + "/environ"));
    std::string one;
    bool ours = false;
    while (std::getline(entries, one, '\0')) ours = ours || one == entry;
    if (ours && IsRunning(pid)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace support
