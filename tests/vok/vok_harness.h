// Runs the real vok (and brux) on a machine image file of the test's own,
// with a board directory and the caller on a socket pair.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace voktest {

// A machine image file mapped into the test: byte k is physical address k.
class Machine {
 public:
  explicit Machine(const std::filesystem::path& path);  // creates a freshly booted PC
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  uint8_t Byte(uint16_t segment, uint16_t offset) const;
  uint16_t Word(uint16_t segment, uint16_t offset) const;
  void SetByte(uint16_t segment, uint16_t offset, uint8_t value);
  void SetWord(uint16_t segment, uint16_t offset, uint16_t value);

  // Mailbox bytes at 00FF:00FC..00FF.
  uint8_t KeeperMark() const { return Byte(0x00FF, 0x00FF); }
  uint8_t RestoreRequest() const { return Byte(0x00FF, 0x00FE); }
  uint8_t DoorState() const { return Byte(0x00FF, 0x00FD); }
  void SetKeeperMark(uint8_t v) { SetByte(0x00FF, 0x00FF, v); }

  // Pending keystrokes, head to tail, as words.
  std::vector<uint16_t> PendingKeys() const;
  // Puts a key at the tail of the keyboard buffer.
  void TypeKey(uint8_t character, uint8_t scan);

  // The text of a screen row (1-based), characters only.
  std::string Row(int row) const;
  uint8_t Attribute(int col, int row) const;
  std::pair<int, int> Cursor() const;  // column, row, 1-based
  void WriteText(int col, int row, const std::string& text, uint8_t attribute);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  uint8_t* base_ = nullptr;
};

struct Child {
  pid_t pid = -1;
  int caller_fd = -1;  // the test's end of the caller's line; -1 in local mode
};

class VokTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Environment given to every program started (VOK_PC, VOK_LOCAL=off, a
  // fast clock). Tests add or override entries.
  std::map<std::string, std::string> env;

  // Starts a program of the build with its working directory `cwd` (the
  // test's directory by default). With `caller` the line is FOSSIL=fd:3.
  Child Start(const std::string& program, const std::vector<std::string>& args, bool caller,
              const std::filesystem::path& cwd = {});
  // Exit code, or 128 + signal; fails the test after `timeout_s`.
  int Wait(Child& child, double timeout_s = 20);
  // Reads what the caller received until `needle` appears (or the line
  // closes, or the time is up); returns everything read so far.
  std::string ReadCaller(Child& child, const std::string& needle, double timeout_s = 10);
  std::string received;  // everything the caller received so far
  void SendCaller(Child& child, const std::string& bytes);

  // Writes a board directory with dorinfo1.def (COM1, ANSI unless plain).
  void WriteDropFile(const std::filesystem::path& dir, int minutes = 60, bool ansi = true,
                     const std::string& port = "COM1");
  void WriteFile(const std::filesystem::path& path, const std::string& bytes);
  std::string ReadFile(const std::filesystem::path& path);

  std::filesystem::path dir;    // the test's own temporary directory
  std::filesystem::path board;  // dir / "board", the RA directory
  std::unique_ptr<Machine> machine;
  std::vector<pid_t> started;
  // Where started programs' standard streams go (-1: input and output
  // /dev/null, error as the test's).
  int child_stdin = -1;
  int child_stdout = -1;
  int child_stderr = -1;
};

std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

}  // namespace voktest
