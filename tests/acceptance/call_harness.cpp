#include "call_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace acceptance {

namespace {
constexpr size_t kImageBytes = 1 << 20;
}

fs::path BuildDir() {
  return VOK_BUILD_DIR;
}
fs::path SourceDir() {
  return VOK_SOURCE_DIR;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  auto give_up = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string QuickBbs276Record() {
  std::string record(702, '\0');
  for (int i = 2; i <= 169; ++i) record[i] = static_cast<char>(i * 7 + 1);
  return record;
}

std::string DropFile() {
  return "THE ACCEPTANCE BOARD\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
         "JANE\r\nCALLER\r\nTestville\r\n1\r\n100\r\n60\r\n";
}

Image::Image(const fs::path& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* p = mmap(nullptr, kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p != MAP_FAILED) base_ = static_cast<uint8_t*>(p);
}

Image::~Image() {
  if (base_) munmap(base_, kImageBytes);
}

uint8_t Image::Byte(uint32_t physical) const {
  if (!base_) return 0;
  return __atomic_load_n(base_ + (physical & (kImageBytes - 1)), __ATOMIC_RELAXED);
}

uint16_t Image::Word(uint32_t physical) const {
  return Byte(physical) | (Byte(physical + 1) << 8);
}

std::vector<uint16_t> Image::PendingKeys() const {
  std::vector<uint16_t> keys;
  uint16_t head = Word(0x41A), tail = Word(0x41C);
  for (int guard = 0; head != tail && guard < 16; ++guard) {
    keys.push_back(Word(0x400 + head));
    head = head + 2 == 0x3E ? 0x1E : head + 2;
  }
  return keys;
}

std::string Image::Screen() const {
  std::string s(4000, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(Byte(0xB8000 + i));
  return s;
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), started_(other.started_) {
  other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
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
    waitpid(pid_, nullptr, 0);
  }
}

bool Process::Running() const {
  if (pid_ <= 0) return false;
  std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

Exit Process::Wait(std::chrono::milliseconds patience) {
  Exit result;
  if (pid_ <= 0) return result;
  int status = 0;
  rusage usage{};
  bool ended = WaitUntil([&] { return wait4(pid_, &status, WNOHANG, &usage) == pid_; }, patience);
  if (!ended) {
    kill(pid_, SIGKILL);
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    return result;
  }
  result.wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  result.cpu_s = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return result;
}

void Process::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

double Process::CpuSeconds() const {
  std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Process Start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::map<int, int>& fds,
              const fs::path& cwd) {
  std::string path =
      program.find('/') != std::string::npos ? program : (BuildDir() / program).string();
  std::vector<std::string> argv_strings = {path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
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
      moved.push_back({target, fcntl(source, F_DUPFD_CLOEXEC, 100)});
    for (const auto& [target, source] : moved) dup2(source, target);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);  // only its copies stay
    if (!fds.count(0)) dup2(devnull, 0);
    if (!fds.count(1)) dup2(devnull, 1);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  p.pid_ = pid;
  return p;
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const fs::path& cwd) {
  return Start(program, args, env, {}, cwd).Wait().code;
}

Scratch::Scratch() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vok-acceptance-XXXXXX";
  if (mkdtemp(pattern.data())) dir = pattern;
  board = dir / "board";
  image = dir / "pc.img";
  fs::create_directories(board);
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

std::map<std::string, std::string> Scratch::Environment() const {
  const char* path = getenv("PATH");
  return {{"VOK_PC", image.string()},
          {"VOK_LOCAL", "off"},
          {"RA", board.string()},
          {"PATH", path ? path : "/usr/bin:/bin"}};
}

void Scratch::WriteBoard() const {
  WriteFile(board / "dorinfo1.def", DropFile());
  WriteFile(board / "EXITINFO.BBS", QuickBbs276Record());
}

bool SetDosReadOnly(const fs::path& path) {
  static const char kReadOnlyArchive[] = "0x21";
  return setxattr(path.c_str(), "user.DOSATTRIB", kReadOnlyArchive, 4, 0) == 0;
}

LinePair::LinePair() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
    caller = pair[0];
    door = pair[1];
  }
}

LinePair::~LinePair() {
  if (caller >= 0) close(caller);
  CloseDoorEnd();
}

void LinePair::CloseDoorEnd() {
  if (door >= 0) close(door);
  door = -1;
}

std::string LinePair::Drain() {
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
  return got;
}

}  // namespace acceptance
