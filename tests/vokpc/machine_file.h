// A machine image file of the test's own, and vokpc run on it as a real
// process.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class MachineFile {
 public:
  // A temporary directory holding a freshly booted colour PC.
  MachineFile();
  ~MachineFile();
  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }

  std::vector<uint8_t> Read(uint32_t address, size_t count) const;
  void Write(uint32_t address, const std::vector<uint8_t>& bytes) const;
  uint16_t ReadWord(uint32_t address) const;
  void WriteWord(uint32_t address, uint16_t value) const;
  // Text into the colour screen at (col, row), 0-based, in one attribute.
  void WriteScreen(int col, int row, const std::string& text, uint8_t attribute,
                   uint32_t segment_base = 0xB8000) const;

  // Runs build/vokpc with VOK_PC naming this image (or `image`).
  RunResult Vokpc(const std::vector<std::string>& args, const std::string& image = "") const;

 private:
  std::string dir_;
  std::string path_;
};

// Runs a program (found on PATH) with extra environment entries
// ("NAME=value"); stdin is /dev/null.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

std::string VokpcPath();
