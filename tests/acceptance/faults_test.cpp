// Faults during a call: whatever the caller, the board or the machine does,
// the board's exit-information record survives byte for byte (under its own
// name, or in the backup a sysop would put back) and the door ends with the
// exit code that tells what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

#include "call_harness.h"

namespace acceptance {
namespace {

// One frame at the top left, replayed every 100 clock milliseconds.
const std::string kTinyPrompt = "1\r\n0\r\n1\r\n1\r\n@X0EX\"\r\n";

class Fault : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.WriteBoard();
    WriteFile(scratch.dir / "TINY.VOK", kTinyPrompt);
    env = scratch.Environment();
    env["VOK_CLOCK_RATE"] = "20";
    env["FOSSIL"] = "fd:3";
  }
  Process StartDoor() { return Start("vok", {"TINY", "/!"}, env, {{3, line.door()}}, scratch.dir); }
  bool Converted() const { return fs::exists(scratch.board / "EXITINFO.276"); }
  // Waits until the caller has seen the frame once.
  bool FramePlayed() {
    return WaitUntil([&] {
      seen += line.Drain();
      return seen.find('X') != std::string::npos;
    });
  }
  // Waits for the end while the caller reads on.
  Exit WaitDraining(Process& vok) {
    WaitUntil(
        [&] {
          seen += line.Drain();
          return !vok.Running();
        },
        std::chrono::seconds(60));
    return vok.Wait();
  }
  void ExpectRecordBack() const {
    EXPECT_EQ(ReadFile(scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
    EXPECT_FALSE(fs::exists(scratch.board / "EXITINFO.276"));
  }

  Scratch scratch;
  LinePair line;
  std::map<std::string, std::string> env;
  std::string seen;
};

TEST_F(Fault, CallerHangsUpDuringTheAnimation) {
  Process vok = StartDoor();
  line.CloseDoorEnd();
  ASSERT_TRUE(FramePlayed());
  EXPECT_TRUE(Converted());
  line.HangUp();
  EXPECT_EQ(vok.Wait().code, 1);
  ExpectRecordBack();
}

TEST_F(Fault, TerminationSignalDuringTheAnimation) {
  Process vok = StartDoor();
  line.CloseDoorEnd();
  ASSERT_TRUE(FramePlayed());
  EXPECT_TRUE(Converted());
  vok.Signal(SIGTERM);
  EXPECT_EQ(vok.Wait().code, 1);
  ExpectRecordBack();
}

TEST_F(Fault, FloodOfBytesFromTheCallerStillLetsEnterAnswer) {
  env["VOK_CLOCK_RATE"] = "50";
  Process vok = StartDoor();
  line.CloseDoorEnd();
  ASSERT_TRUE(FramePlayed());
  // Bytes that answer nothing, more than the door's line buffers hold,
  // while the caller keeps reading what the door sends; Enter behind them.
  std::string flood(1 << 15, 'q');
  for (size_t i = 0; i < flood.size(); i += 3) flood[i] = static_cast<char>('a' + i % 7);
  flood += '\r';
  size_t at = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        ssize_t n =
            send(line.caller(), flood.data() + at, flood.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) at += static_cast<size_t>(n);
        seen += line.Drain();
        return at == flood.size() || !vok.Running();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(at, flood.size()) << "the door stopped taking the caller's bytes";
  EXPECT_EQ(WaitDraining(vok).code, 0);
  ExpectRecordBack();
}

TEST_F(Fault, CallerThatNeverReadsEndsTheRunWithSevenAndNothingLost) {
  // A small send buffer on the door's side fills after a few frames.
  int small = 4096;
  setsockopt(line.door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(line.caller(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Sixty clock seconds pass in a second and a half.
  env["VOK_CLOCK_RATE"] = "40";
  WriteFile(scratch.dir / "TINY.VOK", "1\r\n0\r\n1\r\n1\r\n" + std::string(200, 'Z') + "\"\r\n");
  Process vok = StartDoor();
  line.CloseDoorEnd();
  Exit end = vok.Wait(std::chrono::seconds(60));
  EXPECT_EQ(end.code, 7);
  // Stalled, it waits for the driver instead of spinning.
  EXPECT_LT(end.cpu_s, 0.5 * end.wall_s) << end.cpu_s << " s of CPU in " << end.wall_s << " s";
  ExpectRecordBack();
}

struct ReadOnlyCase {
  const char* name;
  bool before_start;  // the board is read-only from the start, or turns so while playing
  int exit_code;
  const char* record_in;  // where the board's record is afterwards
};

class ReadOnlyBoard : public Fault, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyBoard, KeepsTheRecordAndStopsWithFive) {
  const ReadOnlyCase& c = GetParam();
  auto mark_all = [&] {
    for (const auto& entry : fs::directory_iterator(scratch.board)) {
      ASSERT_TRUE(SetDosReadOnly(entry.path())) << entry.path();
    }
  };
  if (c.before_start) mark_all();
  Process vok = StartDoor();
  line.CloseDoorEnd();
  if (!c.before_start) {
    ASSERT_TRUE(FramePlayed());
    ASSERT_TRUE(Converted());
    mark_all();
    ASSERT_EQ(send(line.caller(), "\r", 1, MSG_NOSIGNAL), 1);
  }
  EXPECT_EQ(WaitDraining(vok).code, c.exit_code);
  EXPECT_EQ(ReadFile(scratch.board / c.record_in), QuickBbs276Record());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyBoard,
                         ::testing::Values(ReadOnlyCase{"FromTheStart", true, 5, "EXITINFO.BBS"},
                                           ReadOnlyCase{"WhilePlaying", false, 5, "EXITINFO.276"}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGKILL at random moments of whole runs (conversion, animation, restore):
// afterwards EXITINFO.BBS or its backup holds the board's record.
TEST(KilledDoor, NeverLosesTheBoardsRecord) {
  constexpr int kRuns = 240;
  constexpr int kBatch = 24;
  // How long a whole run takes when the caller answers at once.
  auto one_run = [](Scratch& s, LinePair& line, std::map<std::string, std::string> env) {
    s.WriteBoard();
    WriteFile(s.dir / "TINY.VOK", kTinyPrompt);
    env["VOK_CLOCK_RATE"] = "50";
    env["FOSSIL"] = "fd:3";
    send(line.caller(), "\r", 1, MSG_NOSIGNAL);  // answered before the door looks
    Process p = Start("vok", {"TINY", "/!"}, env, {{3, line.door()}}, s.dir);
    line.CloseDoorEnd();
    return p;
  };
  // Measured as the batches run: a batch's doors start together, so each
  // takes longer than one alone (a fresh image each, written out at once).
  double full_s;
  {
    std::vector<std::unique_ptr<Scratch>> dirs;
    std::vector<std::unique_ptr<LinePair>> lines;
    std::vector<Process> doors;
    for (int i = 0; i < kBatch; ++i) {
      dirs.push_back(std::make_unique<Scratch>());
      lines.push_back(std::make_unique<LinePair>());
    }
    for (int i = 0; i < kBatch; ++i)
      doors.push_back(one_run(*dirs[i], *lines[i], dirs[i]->Environment()));
    std::vector<double> walls;
    for (Process& p : doors) {
      Exit e = p.Wait();
      ASSERT_EQ(e.code, 0);
      walls.push_back(e.wall_s);
    }
    std::sort(walls.begin(), walls.end());
    full_s = walls[walls.size() / 2];
  }
  std::mt19937 rng(20260409);
  std::uniform_real_distribution<double> moment(0.0, full_s * 1.2);
  int killed_running = 0, killed_converted = 0;
  for (int first = 0; first < kRuns; first += kBatch) {
    std::vector<std::unique_ptr<Scratch>> dirs;
    std::vector<std::unique_ptr<LinePair>> lines;
    std::vector<Process> doors;
    std::vector<double> delays;
    for (int i = 0; i < kBatch; ++i) {
      dirs.push_back(std::make_unique<Scratch>());
      lines.push_back(std::make_unique<LinePair>());
      delays.push_back(moment(rng));
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i)
      doors.push_back(one_run(*dirs[i], *lines[i], dirs[i]->Environment()));
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return delays[a] < delays[b]; });
    for (int i : order) {
      std::this_thread::sleep_until(t0 + std::chrono::duration<double>(delays[i]));
      if (doors[i].Running()) {
        ++killed_running;
        doors[i].Signal(SIGKILL);
      }
    }
    for (int i = 0; i < kBatch; ++i) {
      int code = doors[i].Wait().code;
      const fs::path& board = dirs[i]->board;
      bool whole = ReadFile(board / "EXITINFO.BBS") == QuickBbs276Record() ||
                   ReadFile(board / "EXITINFO.276") == QuickBbs276Record();
      EXPECT_TRUE(whole) << "run " << first + i << " killed at " << delays[i] << " s, exit "
                         << code;
      // A run the kill missed ended as a whole run does, not by a fault.
      EXPECT_TRUE(code == 0 || code == 128 + SIGKILL)
          << "run " << first + i << " killed at " << delays[i] << " s, exit " << code;
      if (code == 128 + SIGKILL && fs::exists(board / "EXITINFO.276")) ++killed_converted;
      if (code == 0) {
        EXPECT_FALSE(fs::exists(board / "EXITINFO.276"));
      }
    }
  }
  // The moments fell inside the runs, not all behind them: some while the
  // backup stood, some before the conversion or after the restore.
  EXPECT_GT(killed_running, 0);
  EXPECT_GT(killed_converted, 0);
  EXPECT_GT(killed_running - killed_converted, 0);
  RecordProperty("killed_running", killed_running);
  RecordProperty("killed_after_conversion", killed_converted);
}

}  // namespace
}  // namespace acceptance
