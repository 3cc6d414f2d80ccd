// The fault campaign's rows for what a door must never destroy nor take
// for its own: a backup a crashed run left beside the new record the board
// wrote since, and files in the board directory and the door's home that
// are not the door's (another program's EXITINFO.$$$, a running door's new
// file, the sysop's debug log kept elsewhere through a link). A door run
// on each layout is killed, or meets a full disk, an I/O error or a
// refusal, at each file system call it makes in the board directory; after
// every trial, and again after vokpc recover (and after a kill, the next
// door start), both records are whole on the disk and no foreign file is
// touched.
//
// The suite sweeps every third call; VOK_FAULT_SWEEP=full
// (scripts/fault_campaign.sh) puts each fault at every call.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "board_run.h"
#include "records.h"

namespace record_faults {
namespace {

struct LayoutRow {
  const char* name;
  LayoutIndex index;
  const char* quick;
  const char* sbbs;
  const char* backup;
  const char* aside;  // where a crash backup of that layout is kept
};

const LayoutRow kRows[] = {
    {"Ra110", kLayoutRa110, nullptr, nullptr, "EXITINFO.110", "EXITOLD1.110"},
    {"Qbbs275", kLayoutQbbs275, "1", nullptr, "EXITINFO.275", "EXITOLD1.275"},
    {"Qbbs276", kLayoutQbbs276, nullptr, nullptr, "EXITINFO.276", "EXITOLD1.276"},
    {"Qbbs280", kLayoutQbbs280, nullptr, nullptr, "EXITINFO.280", "EXITOLD1.280"},
    {"Sbbs117", kLayoutSbbs117, nullptr, "1", "EXITINFO.117", "EXITOLD1.117"},
};

const char* const kFaults[] = {"kill", "ENOSPC", "EIO", "EACCES"};

bool FullSweep() {
  const char* sweep = getenv("VOK_FAULT_SWEEP");
  return sweep && std::string(sweep) == "full";
}

// The faults of a sweep over `calls` watched calls: every call under each
// fault (full), or every third call with the fault turning (reduced).
std::vector<Fault> Sweep(long calls) {
  std::vector<Fault> faults;
  for (long at = 1; at <= calls; ++at) {
    for (size_t f = 0; f < 4; ++f) {
      if (!FullSweep() && (at % 3 != 0 || (at / 3) % 4 != static_cast<long>(f))) continue;
      faults.push_back(Fault{at, kFaults[f]});
    }
  }
  return faults;
}

// Runs `trial` for each fault on a few threads.
void RunAll(const std::vector<Fault>& faults, const std::function<void(const Fault&)>& trial) {
  std::atomic<size_t> next{0};
  unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < faults.size(); i = next++) trial(faults[i]);
    });
  }
  for (std::thread& t : pool) t.join();
}

long WatchedCalls(const Board& board) {
  std::vector<std::string> trace;
  board.Door(Fault{}, &trace);
  return static_cast<long>(trace.size());
}

struct Tally {
  std::mutex lock;
  int runs = 0, faults = 0, records_checked = 0, lost = 0, foreign_checked = 0, touched = 0;
  void Add(bool faulted, int records, int records_lost, int foreign = 0, int foreign_touched = 0) {
    std::lock_guard<std::mutex> hold(lock);
    ++runs;
    if (faulted) ++faults;
    records_checked += records;
    lost += records_lost;
    foreign_checked += foreign;
    touched += foreign_touched;
  }
};

class CrashBackupCampaign : public ::testing::TestWithParam<LayoutRow> {
 protected:
  void SetUp() override {
    const LayoutRow& l = GetParam();
    crashed_ = BoardRecord(l.index, 301 + l.index);  // the crashed call's record
    fresh_ = BoardRecord(l.index, 401 + l.index);    // the board's record of the new call
  }
  void Prepare(Board& board) const {
    const LayoutRow& l = GetParam();
    board.Write(fresh_, l.quick, l.sbbs);
    board.Put(l.backup, crashed_);
  }
  // Where the crashed call's record may be: its old name or the aside.
  bool CrashedKept(const Board& board) const {
    const LayoutRow& l = GetParam();
    return (board.Has(l.aside) && board.Read(l.aside) == crashed_) ||
           (board.Has(l.backup) && board.Read(l.backup) == crashed_);
  }
  // The new record whole: in place, or converted with this run's backup.
  bool FreshWhole(const Board& board) const {
    const LayoutRow& l = GetParam();
    Bytes now = board.Read("EXITINFO.BBS");
    if (board.Has("EXITINFO.BBS") && now == fresh_) return true;
    return now == Forward(l.index, fresh_) && board.Read(l.backup) == fresh_;
  }
  Bytes crashed_, fresh_;
};

// Two records per look: the crashed call's and the new one; looked at when
// the run ended, after vokpc recover and, after a kill, at the next start.
TEST_P(CrashBackupCampaign, EveryFaultKeepsTheCrashBackupAndTheNewRecord) {
  const LayoutRow& l = GetParam();
  Board plain;
  Prepare(plain);
  RunResult run = plain.Door(Fault{});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(plain.Read(l.aside), crashed_) << "the crash backup was not kept aside";
  ASSERT_EQ(plain.Read("EXITINFO.BBS"), fresh_);
  Board traced;
  Prepare(traced);
  const long calls = WatchedCalls(traced);
  ASSERT_GT(calls, 0);

  Tally tally;
  RunAll(Sweep(calls), [&](const Fault& fault) {
    std::ostringstream what;
    what << l.name << ": " << fault.action << " at watched call " << fault.at;
    Board board;
    Prepare(board);
    RunResult faulted = board.Door(fault);
    int lost = 0;
    bool kept = CrashedKept(board), whole = FreshWhole(board);
    EXPECT_TRUE(kept) << what.str() << ": the crashed call's record is gone";
    EXPECT_TRUE(whole) << what.str() << ": the new record is not whole";
    EXPECT_NE(faulted.code, -1) << what.str() << ": the run hung";
    lost += !kept + !whole;
    int records = 2;

    if (std::string(fault.action) == "kill") {
      Board again;
      again.Write(fresh_, l.quick, l.sbbs);  // its settings; the files are the copy's
      board.CopyFilesTo(again);
      RunResult next = again.Door(Fault{});
      bool next_kept = CrashedKept(again), next_back = again.Read("EXITINFO.BBS") == fresh_;
      EXPECT_EQ(next.code, 0) << what.str() << ", next start:\n" << next.err;
      EXPECT_TRUE(next_kept) << what.str() << ": the next start lost the crashed call's record";
      EXPECT_TRUE(next_back) << what.str() << ": the next start did not give the record back";
      lost += !next_kept + !next_back;
      records += 2;
    }

    RunResult recover = board.Recover();
    bool recovered_kept = CrashedKept(board);
    bool recovered_back = board.Read("EXITINFO.BBS") == fresh_;
    EXPECT_EQ(recover.code, 0) << what.str() << ", vokpc recover:\n" << recover.err;
    EXPECT_TRUE(recovered_kept) << what.str() << ": vokpc recover lost the crashed call's record";
    EXPECT_TRUE(recovered_back) << what.str() << ": vokpc recover did not give the record back";
    lost += !recovered_kept + !recovered_back;
    records += 2;
    tally.Add(true, records, lost);
  });
  std::ostringstream summary;
  summary << l.name << " crash backup: " << calls << " watched calls; " << tally.runs << " runs, "
          << tally.faults << " faults; records checked " << tally.records_checked << ", lost "
          << tally.lost;
  std::cout << summary.str() << std::endl;
  RecordProperty("summary", summary.str());
  EXPECT_EQ(tally.lost, 0);
}

// Files that are not the door's, beside a board of each layout under every
// fault: another program's EXITINFO.$$$ and a running door's new file in
// the board directory, and the debug log a link of the sysop's own to a
// file elsewhere. They stay as they were (the log only grows, through
// its link), and the board's record is whole and comes back.
TEST_P(CrashBackupCampaign, EveryFaultLeavesFilesThatAreNotTheDoorsAlone) {
  const LayoutRow& l = GetParam();
  const Bytes foreign(37, 0x24);
  const std::string running = std::string("EXITINFO.BBS.vok-new.") + std::to_string(getpid());
  auto prepare = [&](Board& board) {
    board.Write(fresh_, l.quick, l.sbbs);
    board.Put("EXITINFO.$$$", foreign);
    board.Put(running, foreign);
    board.DebugLog();
    fs::path log = board.dir().parent_path() / "DEBUG001.QND";
    fs::path kept = board.dir().parent_path() / "kept.log";
    std::ofstream(kept, std::ios::binary) << "earlier\r\n";
    fs::create_symlink(kept, log);
  };
  auto foreign_intact = [&](const Board& board) {
    int touched = 0;
    touched += board.Read("EXITINFO.$$$") != foreign;
    touched += board.Read(running) != foreign;
    fs::path log = board.dir().parent_path() / "DEBUG001.QND";
    std::ifstream kept(board.dir().parent_path() / "kept.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    // Written through: the sysop's lines first, this run's behind them.
    touched += !fs::is_symlink(log) || text.rfind("earlier\r\n", 0) != 0 ||
               text.find(" % ") == std::string::npos;
    return touched;
  };
  Board traced;
  prepare(traced);
  const long calls = WatchedCalls(traced);
  ASSERT_GT(calls, 0);
  EXPECT_EQ(foreign_intact(traced), 0) << "a run without a fault touched a foreign file";

  Tally tally;
  RunAll(Sweep(calls), [&](const Fault& fault) {
    std::ostringstream what;
    what << l.name << ": " << fault.action << " at watched call " << fault.at;
    Board board;
    prepare(board);
    RunResult faulted = board.Door(fault);
    EXPECT_NE(faulted.code, -1) << what.str() << ": the run hung";
    int touched = foreign_intact(board);
    EXPECT_EQ(touched, 0) << what.str() << ": a file not the door's was touched";
    Bytes now = board.Read("EXITINFO.BBS");
    bool whole = now == fresh_ || now == Forward(l.index, fresh_);
    EXPECT_TRUE(whole) << what.str() << ": EXITINFO.BBS is neither record";
    RunResult recover = board.Recover();
    bool back = board.Read("EXITINFO.BBS") == fresh_;
    EXPECT_EQ(recover.code, 0) << what.str() << ", vokpc recover:\n" << recover.err;
    EXPECT_TRUE(back) << what.str() << ": vokpc recover did not give the record back";
    int after_recover = foreign_intact(board);
    EXPECT_EQ(after_recover, 0) << what.str() << ": vokpc recover touched a file not the door's";
    tally.Add(true, 2, !whole + !back, 6, touched + after_recover);
  });
  std::ostringstream summary;
  summary << l.name << " foreign files: " << calls << " watched calls; " << tally.runs << " runs, "
          << tally.faults << " faults; records checked " << tally.records_checked << ", lost "
          << tally.lost << "; foreign files checked " << tally.foreign_checked << ", touched "
          << tally.touched;
  std::cout << summary.str() << std::endl;
  RecordProperty("summary", summary.str());
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.touched, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CrashBackupCampaign, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace record_faults
