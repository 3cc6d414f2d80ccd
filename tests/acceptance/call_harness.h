// Real programs of the build on a machine image of the test's own: a board
// directory with its files, and the support library's processes, lines
// and image access under the names these tests use.
#pragma once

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

}  // namespace acceptance
