// Real programs of the build on a machine image of the test's own: a board
// directory, processes started with their own environment and inherited
// descriptors, the image read while they run, their CPU time.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace acceptance {

namespace fs = std::filesystem;

fs::path BuildDir();
fs::path SourceDir();

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);

// Polls `done` every millisecond until it holds or `patience` has passed
// (never reached when all is well).
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds patience = std::chrono::seconds(20));

// A QuickBBS 2.76 record: the bytes 2-169, which the system never reads,
// hold a pattern; the rest is a plausible caller.
std::string QuickBbs276Record();
// dorinfo1.def of a remote ANSI caller on COM1 with an hour left.
std::string DropFile();

// A machine image file mapped into the test.
class Image {
 public:
  explicit Image(const fs::path& path);  // maps an existing image
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  uint8_t Byte(uint32_t physical) const;
  uint16_t Word(uint32_t physical) const;
  uint8_t DoorState() const { return Byte(0xFF * 16 + 0xFD); }
  uint8_t KeeperMark() const { return Byte(0xFF * 16 + 0xFF); }
  uint32_t TimerTicks() const { return Word(0x46C) | (uint32_t(Word(0x46E)) << 16); }
  // Keystrokes waiting in the BIOS buffer, head to tail.
  std::vector<uint16_t> PendingKeys() const;
  // Character and attribute of a cell, 1-based.
  uint8_t Char(int col, int row) const { return Byte(0xB8000 + (row - 1) * 160 + (col - 1) * 2); }
  uint8_t Attr(int col, int row) const {
    return Byte(0xB8000 + (row - 1) * 160 + (col - 1) * 2 + 1);
  }
  // The 4000 bytes of the colour text screen.
  std::string Screen() const;

 private:
  uint8_t* base_ = nullptr;
};

struct Exit {
  int code = -1;  // exit code, or 128 + signal
  double cpu_s = 0;
  double wall_s = 0;
};

// A started program; killed at destruction if it still runs.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t pid() const { return pid_; }
  bool Running() const;  // false once it ended (reaped or not)
  // Waits for the end; code -1 (and the program killed) after `patience`.
  Exit Wait(std::chrono::milliseconds patience = std::chrono::seconds(30));
  void Signal(int sig) const;
  // User plus system time so far, from /proc/PID/stat.
  double CpuSeconds() const;

 private:
  friend Process Start(const std::string&, const std::vector<std::string>&,
                       const std::map<std::string, std::string>&, const std::map<int, int>&,
                       const fs::path&);
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
};

// Starts `program` (a path, or a name in the build directory) in `cwd` with
// exactly `env`; `fds` maps descriptor numbers in the child to descriptors
// of the test. Standard input and output are /dev/null.
Process Start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::map<int, int>& fds,
              const fs::path& cwd);

// Runs a program to its end and returns its exit code.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const fs::path& cwd);

// A temporary directory with a board directory in it, removed at the end.
struct Scratch {
  Scratch();
  ~Scratch();
  fs::path dir;
  fs::path board;  // dir / "board"
  fs::path image;  // dir / "pc.img"
  // VOK_PC, VOK_LOCAL=off, RA, PATH.
  std::map<std::string, std::string> Environment() const;
  // The board's files: drop file and the QuickBBS 2.76 record.
  void WriteBoard() const;
};

// Marks a file read-only the way DOS does (the user.DOSATTRIB attribute).
bool SetDosReadOnly(const fs::path& path);

// A connected socket pair; [0] the caller's end, [1] the door's.
struct LinePair {
  LinePair();
  ~LinePair();
  int caller = -1;
  int door = -1;
  void CloseDoorEnd();
  // Everything the caller can read now (does not wait).
  std::string Drain();
};

}  // namespace acceptance
