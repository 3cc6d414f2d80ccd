#include "machine_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_tools.h"
#include "test_support.h"

std::string VokpcPath() {
  return std::string(VOK_BUILD_DIR) + "/vokpc";
}

MachineFile::MachineFile() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vokpc-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  EXPECT_NE(mkdtemp(buffer.data()), nullptr);
  dir_ = buffer.data();
  path_ = dir_ + "/pc.img";
  std::vector<uint8_t> image(kImageBytes);
  HostSetProbes("vga");  // a colour PC whatever the environment says
  HostBootImage(image.data());
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(fd);
}

MachineFile::~MachineFile() {
  std::string command = "rm -rf '" + dir_ + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}

std::vector<uint8_t> MachineFile::Read(uint32_t address, size_t count) const {
  std::vector<uint8_t> bytes(count);
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(pread(fd, bytes.data(), count, address), static_cast<ssize_t>(count));
  close(fd);
  return bytes;
}

void MachineFile::Write(uint32_t address, const std::vector<uint8_t>& bytes) const {
  int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), address), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

uint16_t MachineFile::ReadWord(uint32_t address) const {
  std::vector<uint8_t> b = Read(address, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void MachineFile::WriteWord(uint32_t address, uint16_t value) const {
  Write(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void MachineFile::WriteScreen(int col, int row, const std::string& text, uint8_t attribute,
                              uint32_t segment_base) const {
  std::vector<uint8_t> cells;
  for (char c : text) {
    cells.push_back(static_cast<uint8_t>(c));
    cells.push_back(attribute);
  }
  Write(segment_base + static_cast<uint32_t>((row * 80 + col) * 2), cells);
}

RunResult MachineFile::Vokpc(const std::vector<std::string>& args, const std::string& image) const {
  std::vector<std::string> argv = {VokpcPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {"VOK_PC=" + (image.empty() ? path_ : image)});
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  RunResult result;
  pollfd polls[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    poll(polls, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(polls[i].fd);
        polls[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
