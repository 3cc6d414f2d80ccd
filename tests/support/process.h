// Programs started by a test as real processes: their environment, the
// descriptors they inherit, their end and their CPU time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/wait_until.h"

namespace support {

using Environment = std::map<std::string, std::string>;

// This process's own environment, as a starting point.
Environment InheritedEnvironment();

struct Exit {
  int code = -1;  // exit code, or 128 + signal; -1: did not end in time (killed)
  double cpu_s = 0;
  double wall_s = 0;
};

// A started program; killed and reaped at destruction if it still runs.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t pid() const { return pid_; }
  bool Running() const;  // false once it ended (reaped or not)
  // Waits for the end, calling `meanwhile` (if given) between looks; after
  // `patience` the program is killed and the code is -1.
  Exit Wait(std::chrono::milliseconds patience = kPatience,
            const std::function<void()>& meanwhile = nullptr);
  void Signal(int sig) const;
  // User plus system time so far.
  double CpuSeconds() const;

 private:
  friend Process Start(const std::string&, const std::vector<std::string>&, const Environment&,
                       const std::map<int, int>&, const std::filesystem::path&);
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
};

// Starts `program` in `cwd` (empty: this process's) with exactly `env`.
// `program` is a path when it has a "/", else a program of the build
// directory if there is one of that name, else looked up on PATH. `fds`
// maps descriptor numbers of the child to descriptors of the test (-1:
// closed in the child). Standard input and output are /dev/null unless
// `fds` maps them; standard error is the test's.
Process Start(const std::string& program, const std::vector<std::string>& args,
              const Environment& env, const std::map<int, int>& fds = {},
              const std::filesystem::path& cwd = {});

// Runs a program to its end and returns its exit code.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const Environment& env, const std::filesystem::path& cwd = {});

struct Captured {
  int code = -1;  // as Exit::code
  std::string out;
  std::string err;
};
// Runs a program to its end with standard output and error collected.
Captured RunCaptured(const std::string& program, const std::vector<std::string>& args,
                     const Environment& env, const std::filesystem::path& cwd = {});

// True while `pid` runs; a process that ended but is not reaped is gone.
bool IsRunning(pid_t pid);
// User plus system time of `pid`, from /proc/PID/stat.
double CpuSecondsOf(pid_t pid);
// Running processes of the program named `program` (its file name) whose
// environment holds the entry `entry` ("VOK_PC=/path"): the residents of
// one machine image.
std::vector<pid_t> ProcessesWith(const std::string& program, const std::string& entry);

}  // namespace support
