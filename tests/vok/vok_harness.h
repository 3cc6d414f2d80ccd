// Runs the real vok (and brux) on a machine image file of the test's own,
// with a board directory and the caller on a socket pair.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/files.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace voktest {

using support::BuildDir;
using support::ReadFile;
using support::SourceDir;
using support::WriteFile;

struct Child {
  support::Process process;
  std::unique_ptr<support::CallerLine> line;  // the caller's end; null in local mode
};

class VokTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Environment given to every program started (VOK_PC, VOK_LOCAL=off, a
  // fast clock). Tests add or override entries.
  support::Environment env;

  // Starts a program of the build with its working directory `cwd` (the
  // test's directory by default). With `caller` the line is FOSSIL=fd:3.
  Child Start(const std::string& program, const std::vector<std::string>& args, bool caller,
              const std::filesystem::path& cwd = {});
  // Exit code, or 128 + signal; fails the test after `timeout_s`. The
  // line is read meanwhile, so a door never blocks on a full socket.
  int Wait(Child& child, double timeout_s = 20);
  // Reads what the caller received until `needle` appears (or the line
  // closes, or the time is up); returns everything read so far.
  std::string ReadCaller(Child& child, const std::string& needle, double timeout_s = 10);
  std::string received;  // everything the caller of the last Start received so far
  void SendCaller(Child& child, const std::string& bytes);

  // Writes the board's dorinfo1.def (COM1, ANSI unless plain).
  void WriteDropFile(const std::filesystem::path& dir, int minutes = 60, bool ansi = true,
                     const std::string& port = "COM1");

  support::TempDir temp{"vok"};
  std::filesystem::path dir = temp.path();  // the test's own temporary directory
  std::filesystem::path board;              // dir / "board", the RA directory
  std::unique_ptr<support::PcImageFile> machine;
  // Where started programs' standard streams go (-1: input and output
  // /dev/null, error as the test's).
  int child_stdin = -1;
  int child_stdout = -1;
  int child_stderr = -1;
};

// Two frames: yellow on blue "Hello", green on black "Bye", at row 10,
// column 5.
inline const std::string kTwoFrames = "2\r\n0\r\n10\r\n5\r\n@X1EHello\"ignored\r\n@X02Bye\"\r\n";

// The door on a QuickBBS 2.76 board (RA names it): dorinfo1.def, the
// board's record, and TWO.VOK in the test's directory.
class BoardDoorTest : public VokTest {
 protected:
  void SetUp() override;
  // The board's record is back as the board wrote it, and no backup stays.
  void ExpectBoardRecordBack();
};

}  // namespace voktest
