// Real programs of the build on a machine image of the test's own: a board
// directory with its files, and the support library's processes, lines
// and image access under the names these tests use.
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <string>

#include "support/board_files.h"
#include "support/caller_line.h"
#include "support/files.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace acceptance {

namespace fs = std::filesystem;

using support::BuildDir;
using support::Exit;
using support::Process;
using support::QuickBbs276Record;
using support::ReadFile;
using support::RunToEnd;
using support::SourceDir;
using support::Start;
using support::WaitUntil;
using support::WriteFile;
using Image = support::PcImageFile;
using LinePair = support::CallerLine;

// A temporary directory with a board directory in it, removed at the end.
struct Scratch {
  Scratch();
  support::TempDir temp{"acceptance"};
  fs::path dir = temp.path();
  fs::path board = dir / "board";
  fs::path image = dir / "pc.img";
  // VOK_PC, VOK_LOCAL=off, RA, PATH.
  support::Environment Environment() const;
  // The board's files: drop file and the QuickBBS 2.76 record.
  void WriteBoard() const;
};

// A text in single quotes for sh, its own quotes kept.
std::string Quoted(const std::string& s);
// What a shell command writes to standard output (its errors dropped).
std::string ShellOutput(const std::string& command);

// Marks a file read-only the way DOS does (the user.DOSATTRIB attribute).
bool SetDosReadOnly(const fs::path& path);

// A caller's screen as tmux shows it.
struct Cell {
  std::string glyph = " ";
  uint8_t attr = 0x07;
};
using Pane = std::array<std::array<Cell, 80>, 25>;

// `tmux capture-pane -e -p` output: UTF-8 text with SGR changes, to cells
// with PC attributes (bold gives the bright foreground, blink bit 7).
Pane ParsePane(const std::string& text);

}  // namespace acceptance
