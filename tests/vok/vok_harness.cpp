#include "vok_harness.h"

#include <stdlib.h>

#include <chrono>

#include "support/board_files.h"

namespace voktest {
namespace fs = std::filesystem;

void VokTest::SetUp() {
  board = dir / "board";
  fs::create_directories(board);
  ASSERT_TRUE(support::PcImageFile::WriteBooted(dir / "pc.img"));
  machine = std::make_unique<support::PcImageFile>(dir / "pc.img");
  ASSERT_TRUE(machine->Mapped());
  env["VOK_PC"] = machine->path();
  env["VOK_LOCAL"] = "off";
  env["VOK_CLOCK_RATE"] = "1";
  env["PATH"] = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
}

void VokTest::TearDown() {
  machine.reset();
}

Child VokTest::Start(const std::string& program, const std::vector<std::string>& args, bool caller,
                     const fs::path& cwd) {
  Child child;
  support::Environment child_env = env;
  std::map<int, int> fds;
  if (caller) {
    child.line = std::make_unique<support::CallerLine>();
    EXPECT_GE(child.line->caller(), 0);
    child_env["FOSSIL"] = "fd:3";
    fds[3] = child.line->door();
  }
  if (child_stdin >= 0) fds[0] = child_stdin;
  if (child_stdout >= 0) fds[1] = child_stdout;
  if (child_stderr >= 0) fds[2] = child_stderr;
  child.process = support::Start(program, args, child_env, fds, cwd.empty() ? dir : cwd);
  if (child.line) child.line->CloseDoorEnd();
  received.clear();
  return child;
}

int VokTest::Wait(Child& child, double timeout_s) {
  auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(timeout_s));
  auto drain = [&] {
    if (!child.line) return;
    child.line->Drain();
    received = child.line->received();
  };
  support::Exit end = child.process.Wait(patience, drain);
  drain();
  if (end.code < 0) ADD_FAILURE() << "program did not end within " << timeout_s << " s";
  return end.code;
}

std::string VokTest::ReadCaller(Child& child, const std::string& needle, double timeout_s) {
  if (!child.line) return received;
  child.line->ReadUntil(needle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::duration<double>(timeout_s)));
  received = child.line->received();
  return received;
}

void VokTest::SendCaller(Child& child, const std::string& bytes) {
  ASSERT_TRUE(child.line && child.line->Send(bytes));
}

void VokTest::WriteDropFile(const fs::path& d, int minutes, bool ansi, const std::string& port) {
  WriteFile(d / "dorinfo1.def", support::DropFile({minutes, ansi, port}));
}

void BoardDoorTest::SetUp() {
  VokTest::SetUp();
  WriteDropFile(board);
  WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record());
  WriteFile(dir / "TWO.VOK", kTwoFrames);
  env["RA"] = board.string();
}

void BoardDoorTest::ExpectBoardRecordBack() {
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), support::QuickBbs276Record());
  EXPECT_FALSE(fs::exists(board / "EXITINFO.276"));
}

}  // namespace voktest
