/*
 * Gives tests a simulated PC in a 1 MiB image file and runs real programs against it. Machine maps
 * the file shared, so keys and screen cells written on one side show up on the other while both
 * run. VokTest sets up a temporary directory, image and environment, then forks programs with that
 * environment, optionally joined to the test by a socket pair. Caller output collects in one
 * shared buffer, which waiting and reading both fill and each new start clears.
 */
#include "vok_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace voktest {
namespace fs = std::filesystem;

namespace {
constexpr size_t kImageSize = 1 << 20;
// Real-mode addressing: 0x40:0x1A gives 0x400 + 0x1A = 0x41A. The mask wraps at 1 MiB, so
// FFFF:0010 lands on 0 and no address leaves the mapping.
size_t Physical(uint16_t segment, uint16_t offset) {
  return ((static_cast<size_t>(segment) << 4) + offset) & (kImageSize - 1);
}
}  // namespace

fs::path BuildDir() {
  return VOK_BUILD_DIR;
}
fs::path SourceDir() {
  return VOK_SOURCE_DIR;
}

Machine::Machine(const fs::path& path) : path_(path) {
  std::vector<uint8_t> image(kImageSize, 0);
  auto word = [&](size_t at, uint16_t v) {
    image[at] = v & 0xFF;
    image[at + 1] = v >> 8;
  };
  // Equal head and tail mean an empty keyboard buffer; 0x1E is its first slot.
  word(Physical(0x40, 0x1A), 0x1E);
  word(Physical(0x40, 0x1C), 0x1E);
  image[Physical(0x40, 0x49)] = 3;
  word(Physical(0x40, 0x4A), 80);
  // Holds the number of rows minus one, so 24 stands for 25 rows.
  image[Physical(0x40, 0x84)] = 24;
  // 80 x 25 = 2000 cells, each a space (0x20) with attribute 7 in the high byte.
  for (size_t i = 0; i < 2000; i++) word(Physical(0xB800, 2 * i), 0x0720);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  // MAP_SHARED is what lets started programs and the test see each other's writes; the mapping
  // outlives the close below.
  void* p = mmap(nullptr, kImageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  EXPECT_NE(p, MAP_FAILED);
  base_ = static_cast<uint8_t*>(p);
}

Machine::~Machine() {
  if (base_) munmap(base_, kImageSize);
}

uint8_t Machine::Byte(uint16_t s, uint16_t o) const {
  // Another process may change the byte at any moment, so the atomic load makes polling loops
  // really read it again.
  return __atomic_load_n(base_ + Physical(s, o), __ATOMIC_RELAXED);
}
uint16_t Machine::Word(uint16_t s, uint16_t o) const {
  return Byte(s, o) | (Byte(s, o + 1) << 8);
}
void Machine::SetByte(uint16_t s, uint16_t o, uint8_t v) {
  __atomic_store_n(base_ + Physical(s, o), v, __ATOMIC_RELAXED);
}
void Machine::SetWord(uint16_t s, uint16_t o, uint16_t v) {
  SetByte(s, o, v & 0xFF);
  SetByte(s, o + 1, v >> 8);
}

std::vector<uint16_t> Machine::PendingKeys() const {
  std::vector<uint16_t> keys;
  uint16_t head = Word(0x40, 0x1A), tail = Word(0x40, 0x1C);
  // The guard ends the walk after 16 slots if the tail holds a value the head never reaches, such
  // as an odd one.
  for (int guard = 0; head != tail && guard < 16; guard++) {
    keys.push_back(Word(0x40, head));
    // Slots run from 0x1E to 0x3C; after 0x3C the next would be 0x3E, so it wraps to 0x1E.
    head = head + 2 == 0x3E ? 0x1E : head + 2;
  }
  return keys;
}

void Machine::TypeKey(uint8_t character, uint8_t scan) {
  uint16_t tail = Word(0x40, 0x1C);
  uint16_t next = tail + 2 == 0x3E ? 0x1E : tail + 2;
  // The slot is filled before the tail moves, because a moved tail announces the key as pending.
  SetWord(0x40, tail, character | (scan << 8));
  SetWord(0x40, 0x1C, next);
  // Wake a door sleeping on the tail word.
  syscall(SYS_futex, base_ + Physical(0x40, 0x1C), 1 /*FUTEX_WAKE*/, INT32_MAX, nullptr, nullptr,
          0);
}

std::string Machine::Row(int row) const {
  // Video mode 7 is monochrome text, with its memory at B000; other modes are read at B800.
  uint16_t segment = Byte(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
  std::string s;
  for (int col = 1; col <= 80; col++)
    s += static_cast<char>(Byte(segment, (row - 1) * 160 + (col - 1) * 2));
  return s;
}

uint8_t Machine::Attribute(int col, int row) const {
  uint16_t segment = Byte(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
  // Each cell is a character byte, then its attribute: column 80 of row 25 has its attribute at
  // 3840 + 158 + 1 = 3999.
  return Byte(segment, (row - 1) * 160 + (col - 1) * 2 + 1);
}

std::pair<int, int> Machine::Cursor() const {
  return {Byte(0x40, 0x50) + 1, Byte(0x40, 0x51) + 1};
}

// Writes to B800 whatever the video mode. Text running past column 80 continues on the next row.
void Machine::WriteText(int col, int row, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); i++) {
    uint16_t at = (row - 1) * 160 + (col - 1 + i) * 2;
    SetByte(0xB800, at, text[i]);
    SetByte(0xB800, at + 1, attribute);
  }
}

void VokTest::SetUp() {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/voktest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
  board = dir / "board";
  fs::create_directories(board);
  machine = std::make_unique<Machine>(dir / "pc.img");
  env["VOK_PC"] = machine->path();
  env["VOK_LOCAL"] = "off";
  env["VOK_CLOCK_RATE"] = "1";
  // Children receive only the entries of env, so PATH has to be copied over explicitly.
  env["PATH"] = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
}

void VokTest::TearDown() {
  for (pid_t pid : started) {
    // Signal 0 only probes: a child already reaped by Wait no longer answers, while one never
    // waited for is killed and reaped here.
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  machine.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

Child VokTest::Start(const std::string& program, const std::vector<std::string>& args, bool caller,
                     const fs::path& cwd) {
  Child child;
  int pair[2] = {-1, -1};
  if (caller) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  }
  // An absolute path runs as given; a bare name such as "vok" is taken from the build directory.
  std::string path = program.rfind("/", 0) == 0 ? program : (BuildDir() / program).string();
  std::vector<std::string> argv_strings = {path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  if (caller) env_strings.push_back("FOSSIL=fd:3");
  fs::path work = cwd.empty() ? dir : cwd;

  pid_t pid = fork();
  if (pid == 0) {
    if (caller) {
      dup2(pair[1], 3);  // dup2 clears close-on-exec on the copy
    }
    int devnull = open("/dev/null", O_RDWR);
    dup2(child_stdin >= 0 ? child_stdin : devnull, 0);
    dup2(child_stdout >= 0 ? child_stdout : devnull, 1);
    if (child_stderr >= 0) dup2(child_stderr, 2);
    // _exit skips the exit handlers and stream buffers copied from the test process. Status 126
    // means the working directory could not be entered, 127 that the program could not be
    // executed.
    if (chdir(work.c_str()) != 0) _exit(126);
    std::vector<char*> argv, envp;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  child.pid = pid;
  started.push_back(pid);
  if (caller) {
    // With the test's copy of the child's end closed, reads report end of line once the program's
    // side is gone.
    close(pair[1]);
    child.caller_fd = pair[0];
  }
  received.clear();
  return child;
}

// Polls every 5 ms instead of blocking, so it can drain the line and enforce the timeout. On
// timeout the child is killed and reaped, and the result is -1.
int VokTest::Wait(Child& child, double timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "program did not end within " << timeout_s << " s";
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      return -1;
    }
    // Keep draining the line so a door never blocks on a full socket.
    if (child.caller_fd >= 0) {
      char buf[4096];
      ssize_t n = recv(child.caller_fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) received.append(buf, n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Bytes sent just before the exit may still sit in the socket, so they are collected too.
  if (child.caller_fd >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = recv(child.caller_fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) received.append(buf, n);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by SIGKILL (9) gives 137.
  return 128 + WTERMSIG(status);
}

std::string VokTest::ReadCaller(Child& child, const std::string& needle, double timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  // Searches everything received since the start, so a needle split over two reads is found, and
  // one already received returns at once.
  while (received.find(needle) == std::string::npos) {
    // Recomputed each round, so a slow trickle of bytes cannot stretch the deadline. Running out
    // of time does not fail the test by itself; the caller checks the text.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{child.caller_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = recv(child.caller_fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    received.append(buf, n);
  }
  return received;
}

void VokTest::SendCaller(Child& child, const std::string& bytes) {
  // MSG_NOSIGNAL turns a closed line into a failed assertion instead of a SIGPIPE that would end
  // the test process.
  ASSERT_EQ(send(child.caller_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

void VokTest::WriteDropFile(const fs::path& d, int minutes, bool ansi, const std::string& port) {
  std::ostringstream s;
  s << "THE TEST BOARD\r\nSam\r\nSysop\r\n"
    << port << "\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\nTestville\r\n"
    << (ansi ? "1" : "0") << "\r\n100\r\n"
    << minutes << "\r\n";
  WriteFile(d / "dorinfo1.def", s.str());
}

void VokTest::WriteFile(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps "\r\n" and zero bytes exactly as given.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string VokTest::ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace voktest
