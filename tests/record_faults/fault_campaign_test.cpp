// The fault campaign: a door run on a board of each layout is killed, or
// meets a full disk, an I/O error or a refusal, at each file system call
// it makes in the board directory (conversion, run and restore). At every
// one of those moments EXITINFO.BBS is the board's record or its whole
// RemoteAccess 2.00 conversion, never missing, empty or cut; a run whose
// restore did not happen says so and does not end with 0; and vokpc
// recover (or the next door start, after a kill) gives the board its
// record back byte for byte, with no backup or temporary file left.
//
// The suite sweeps every third call of every layout, each call under one
// of the four faults in turn; VOK_FAULT_SWEEP=full (scripts/fault_campaign.sh)
// puts each of the four at every call.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "board_run.h"
#include "records.h"

namespace record_faults {
namespace {

struct LayoutCase {
  const char* name;
  LayoutIndex index;
  const char* quick;
  const char* sbbs;
  const char* backup;
};

const LayoutCase kLayouts[] = {
    {"Ra110", kLayoutRa110, nullptr, nullptr, "EXITINFO.110"},
    {"Qbbs275", kLayoutQbbs275, "1", nullptr, "EXITINFO.275"},
    {"Qbbs276", kLayoutQbbs276, nullptr, nullptr, "EXITINFO.276"},
    {"Qbbs280", kLayoutQbbs280, nullptr, nullptr, "EXITINFO.280"},
    {"Sbbs117", kLayoutSbbs117, nullptr, "1", "EXITINFO.117"},
};

const char* const kActions[] = {"kill", "ENOSPC", "EIO", "EACCES"};

bool FullSweep() {
  const char* sweep = getenv("VOK_FAULT_SWEEP");
  return sweep && std::string(sweep) == "full";
}

// What one trial found; the sweep counts them for its summary.
struct Count {
  int trials = 0;
  int board_record = 0, ra200_record = 0, missing = 0, other = 0;
  int left_over = 0;  // trials that left the record converted or a leftover
  int recovered = 0;  // of them, put right by vokpc recover
  int next_start = 0, next_start_recovered = 0;
  int exit_zero_left_over = 0;  // must stay 0
};
struct Tally {
  std::mutex lock;
  Count by_action[4];
  Count& Of(const char* action) {
    for (size_t a = 0; a < 4; ++a) {
      if (std::string(action) == kActions[a]) return by_action[a];
    }
    return by_action[0];
  }
};

class FaultCampaign : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    const LayoutCase& l = GetParam();
    record_ = BoardRecord(l.index, 17 + l.index);
    converted_ = Forward(l.index, record_);
    clean_entries_ = {"EXITINFO.BBS", "dorinfo1.def"};
  }

  // One run with `fault`; every finding is a test failure naming it.
  void Trial(const Fault& fault, bool next_start, Tally& tally) {
    const LayoutCase& l = GetParam();
    std::ostringstream what;
    what << l.name << ": " << fault.action << " at watched call " << fault.at << " / after "
         << fault.kill_after.count() << " us";
    const std::string trial = what.str();
    Board board;
    board.Write(record_, l.quick, l.sbbs);
    RunResult run = board.Door(fault);
    bool killed = std::string(fault.action) == "kill";

    // The moment the run stopped, or its end: a whole record in place.
    Bytes now = board.Read("EXITINFO.BBS");
    bool as_board = board.Has("EXITINFO.BBS") && now == record_;
    bool as_ra200 = now == converted_;
    bool clean = as_board && board.Entries() == clean_entries_;
    // The board's record back, only its backup not deleted: the run may
    // end as it would have, once it has said which file is left.
    std::vector<std::string> with_backup = clean_entries_;
    with_backup.push_back(l.backup);
    std::sort(with_backup.begin(), with_backup.end());
    bool backup_left = as_board && board.Entries() == with_backup;
    {
      std::lock_guard<std::mutex> hold(tally.lock);
      Count& count = tally.Of(fault.action);
      ++count.trials;
      if (!board.Has("EXITINFO.BBS")) {
        ++count.missing;
      } else if (as_board) {
        ++count.board_record;
      } else if (as_ra200) {
        ++count.ra200_record;
      } else {
        ++count.other;
      }
      if (!clean) ++count.left_over;
      if (!clean && run.code == 0 && !backup_left) ++count.exit_zero_left_over;
    }
    EXPECT_TRUE(as_board || as_ra200)
        << trial << ": EXITINFO.BBS is " << (board.Has("EXITINFO.BBS") ? "" : "missing, ")
        << now.size() << " bytes and neither record";
    if (killed && fault.at > 0) {
      EXPECT_EQ(run.code, 128 + SIGKILL) << trial << ": the kill missed\n" << run.err;
    } else if (killed) {
      // At a random moment: the run may have ended before it.
      EXPECT_TRUE(run.code == 128 + SIGKILL || (run.code == 0 && clean))
          << trial << ": exit " << run.code << "\n"
          << run.err;
    } else {
      EXPECT_NE(run.code, -1) << trial << ": the run hung";
      if (!clean && backup_left && run.code == 0) {
        EXPECT_NE(run.err.find(std::string(l.backup + 9) + " could not be deleted"),
                  std::string::npos)
            << trial << ": exit 0 with the backup left, and not a word of it\n"
            << run.err;
      } else if (!clean) {
        EXPECT_NE(run.code, 0) << trial << ": the record was not put back, yet exit 0";
      }
      if (!clean) {
        EXPECT_NE(run.err.find("vok: "), std::string::npos)
            << trial << ": nothing said on standard error (exit " << run.code << ")";
      }
    }

    // The next start, on a copy of what the kill left.
    if (next_start && !clean) {
      Board again;
      again.Write(record_, l.quick, l.sbbs);
      board.CopyFilesTo(again);
      RunResult second = again.Door(Fault{});
      bool back = again.Read("EXITINFO.BBS") == record_ && again.Entries() == clean_entries_;
      EXPECT_EQ(second.code, 0) << trial << ", next start:\n" << second.err;
      EXPECT_TRUE(back) << trial << ": the next start did not put the record back";
      std::lock_guard<std::mutex> hold(tally.lock);
      ++tally.Of(fault.action).next_start;
      if (back) ++tally.Of(fault.action).next_start_recovered;
    }

    RunResult recover = board.Recover();
    EXPECT_EQ(recover.code, 0) << trial << ", vokpc recover:\n" << recover.err;
    EXPECT_EQ(board.Read("EXITINFO.BBS"), record_) << trial << ": not the board's record after "
                                                   << "vokpc recover";
    EXPECT_EQ(board.Entries(), clean_entries_) << trial << ": leftovers after vokpc recover";
    if (!clean && recover.code == 0 && board.Read("EXITINFO.BBS") == record_) {
      std::lock_guard<std::mutex> hold(tally.lock);
      ++tally.Of(fault.action).recovered;
    }
  }

  Bytes record_, converted_;
  std::vector<std::string> clean_entries_;
};

TEST_P(FaultCampaign, EveryFaultAtEveryCallLeavesTheRecordWholeAndRecoverable) {
  const LayoutCase& l = GetParam();
  // A run without a fault: the record comes back, and the trace says
  // which calls the sweep can stop.
  Board plain;
  plain.Write(record_, l.quick, l.sbbs);
  std::vector<std::string> trace;
  RunResult run = plain.Door(Fault{}, &trace);
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(plain.Read("EXITINFO.BBS"), record_) << "a run without a fault changed the record";
  ASSERT_EQ(plain.Entries(), clean_entries_);
  // The conversion and the restore are among the calls watched.
  auto has = [&](const std::string& text) {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& t) { return t.find(text) != std::string::npos; });
  };
  ASSERT_TRUE(has(std::string("rename ") + l.backup)) << "no backup was made";
  ASSERT_TRUE(has("rename EXITINFO.BBS")) << "EXITINFO.BBS was never replaced";
  const long calls = static_cast<long>(trace.size());

  struct Job {
    Fault fault;
    bool next_start;
  };
  std::vector<Job> jobs;
  for (long at = 1; at <= calls; ++at) {
    for (size_t a = 0; a < 4; ++a) {
      // The reduced sweep: every third call, the fault turning with it.
      if (!FullSweep() && (at % 3 != 0 || (at / 3) % 4 != static_cast<long>(a))) continue;
      bool kill = a == 0;
      // After a kill, half the trials also check the next door start.
      jobs.push_back(Job{Fault{at, kActions[a]}, kill && (FullSweep() || at % 2 == 0)});
    }
  }
  Tally tally;
  std::atomic<size_t> next{0};
  unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < jobs.size(); i = next++)
        Trial(jobs[i].fault, jobs[i].next_start, tally);
    });
  }
  for (std::thread& t : pool) t.join();

  int trials = 0;
  for (const Count& c : tally.by_action) trials += c.trials;
  EXPECT_EQ(trials, static_cast<int>(jobs.size()));
  for (size_t a = 0; a < 4; ++a) {
    const Count& c = tally.by_action[a];
    std::ostringstream summary;
    summary << l.name << ": " << calls << " watched calls; " << kActions[a] << " at " << c.trials
            << ": the board found its record " << c.board_record << ", the RA 2.00 record "
            << c.ra200_record << ", no file " << c.missing << ", anything else " << c.other
            << "; exit 0 with the record not back " << c.exit_zero_left_over
            << "; vokpc recover put back " << c.recovered << " of " << c.left_over;
    if (a == 0) {
      summary << "; the next start recovered " << c.next_start_recovered << " of " << c.next_start;
    }
    std::cout << summary.str() << std::endl;
    RecordProperty(std::string("summary_") + kActions[a], summary.str());
    EXPECT_EQ(c.recovered, c.left_over) << kActions[a];
  }
  // The kills left something for the recovery: the sweep reached the
  // moments that matter.
  EXPECT_GT(tally.by_action[0].left_over, 0);
}

// SIGKILL from outside at random moments of whole runs, as a board that
// kills a door it gave up on does.
TEST_P(FaultCampaign, KilledAtRandomMomentsTheRecordComesBack) {
  const LayoutCase& l = GetParam();
  Board plain;
  plain.Write(record_, l.quick, l.sbbs);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(plain.Door(Fault{}).code, 0);
  auto whole_run =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 rng(4242 + l.index);
  std::uniform_int_distribution<long> moment(1, whole_run.count() * 6 / 5);
  const int runs = FullSweep() ? 60 : 12;
  std::vector<long> delays_us;
  for (int i = 0; i < runs; ++i) delays_us.push_back(moment(rng));
  Tally tally;
  std::vector<std::thread> pool;
  std::atomic<int> next{0};
  for (unsigned w = 0; w < 4; ++w) {
    pool.emplace_back([&] {
      for (int i = next++; i < runs; i = next++) {
        Fault fault;
        fault.kill_after = std::chrono::microseconds(delays_us[i]);
        Trial(fault, i % 2 == 0, tally);
      }
    });
  }
  for (std::thread& t : pool) t.join();
  const Count& c = tally.by_action[0];
  std::ostringstream summary;
  summary << l.name << ": killed at random in " << c.trials << " runs of " << whole_run.count()
          << " us: the board found its record " << c.board_record << ", the RA 2.00 record "
          << c.ra200_record << ", no file " << c.missing << ", anything else " << c.other
          << "; vokpc recover put back " << c.recovered << " of " << c.left_over
          << "; the next start recovered " << c.next_start_recovered << " of " << c.next_start;
  std::cout << summary.str() << std::endl;
  RecordProperty("summary", summary.str());
  EXPECT_EQ(c.trials, runs);
  EXPECT_EQ(c.recovered, c.left_over);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FaultCampaign, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace record_faults
