// A program running in a tmux pane of 80x25 (a real terminal for the
// views), and what the pane shows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_file.h"

// A cell as the terminal shows it: glyph and colour indexes (0-15).
struct ShownCell {
  char32_t glyph = U' ';
  int fore = -1, back = -1;  // -1: the terminal's default
  bool bold = false, blink = false;
};
using ShownScreen = std::vector<std::vector<ShownCell>>;

// Reads `tmux capture-pane -e -p`: text with SGR sequences.
ShownScreen ParseCapture(const std::string& text);

class TmuxPane {
 public:
  // Runs `program` with `args` in a new pane, VOK_PC naming the test's
  // image and `env` ("NAME=value") added. The tmux server is the test's own.
  TmuxPane(const MachineFile& pc, const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {});
  ~TmuxPane();

  RunResult Tmux(std::vector<std::string> args) const;
  std::string Capture() const;  // with colours
  bool Shows(const std::string& utf8) const;
  std::string Display(const std::string& format) const;
  // The program's exit code once it ended, else empty.
  std::string ExitCode() const;
  pid_t ProgramPid() const;

 private:
  const MachineFile& pc_;
  std::string socket_;
};
