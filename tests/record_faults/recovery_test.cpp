// What a run that died leaves, put right: by vokpc recover, which a board
// runs after a door that did not end normally, and by the next door start,
// which recovers only what is plainly its own conversion. And one owner
// per board directory: a second door, or the recovery, keeps its hands off
// a directory a running door holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_run.h"
#include "records.h"

namespace record_faults {
namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

const Bytes kBoard276 = BoardRecord(kLayoutQbbs276, 5);
const Bytes kConverted276 = Forward(kLayoutQbbs276, kBoard276);
const Bytes kOther276 = BoardRecord(kLayoutQbbs276, 6);
const Bytes kBoard110 = BoardRecord(kLayoutRa110, 7);

constexpr size_t kRaLocation = 277;
constexpr size_t kQbbsLocation = 277;
const char kNewLocation[] = "Elsewhere";

// The 2.00 record after the caller moved: only the location differs.
Bytes Moved(Bytes record, size_t at) {
  const size_t length = sizeof kNewLocation - 1;
  record[at] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i) record[at + 1 + i] = static_cast<uint8_t>(kNewLocation[i]);
  return record;
}

// The name of the new file a replace of `name` by a door of process `pid`
// writes beside it.
std::string NewFileOf(const std::string& name, pid_t pid) {
  return name + ".vok-new." + std::to_string(pid);
}

// A process number no process has any more: a child that has ended.
pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

struct RecoverCase {
  const char* what;
  Files before;  // besides dorinfo1.def
  int exit_code;
  std::optional<Files> after;  // nullopt: as before
  const char* says;            // in standard output (0) or error (5)
};

std::vector<RecoverCase> RecoverCases() {
  const Bytes junk(100, 0x5A);
  const pid_t ended = EndedProcess();
  return {
      {"killed with the record converted",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "EXITINFO.BBS put back in its own layout from EXITINFO.276"},
      {"killed while a file was written beside its name",
       {{NewFileOf("EXITINFO.BBS", ended), junk},
        {NewFileOf("EXITINFO.276", ended), junk},
        {"EXITINFO.276", kBoard276},
        {"EXITINFO.BBS", kConverted276}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "EXITINFO.276"},
      {"the run's changes are carried back",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", Moved(kConverted276, kRaLocation)}},
       0,
       Files{{"EXITINFO.BBS", Moved(kBoard276, kQbbsLocation)}},
       "EXITINFO.276"},
      {"the board's file deleted before its replacement was made",
       {{"EXITINFO.276", kBoard276}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "EXITINFO.276"},
      {"an empty file where the board's file was",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", {}}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "EXITINFO.276"},
      {"killed before the record was replaced, or before the backup went",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kBoard276}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "EXITINFO.276 removed"},
      {"only a temporary file",
       {{NewFileOf("EXITINFO.BBS", ended), junk}, {"EXITINFO.BBS", kBoard276}},
       0,
       Files{{"EXITINFO.BBS", kBoard276}},
       "temporary"},
      // Files the door did not write: another program's temporary, and a
      // new file of a door that still runs (this test's own process).
      {"temporaries that are not a dead run's",
       {{"EXITINFO.$$$", junk},
        {NewFileOf("EXITINFO.BBS", getpid()), junk},
        {"EXITINFO.BBS.vok-new.x1", junk},
        {"EXITINFO.BBS", kBoard276}},
       0,
       std::nullopt,
       "nothing left to recover"},
      {"nothing left", {{"EXITINFO.BBS", kBoard276}}, 0, std::nullopt, "nothing left to recover"},
      {"a stale backup beside a newer record of the board's",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kOther276}},
       0,
       std::nullopt,
       "EXITINFO.276 left as found"},
      {"the converted record and a stale backup of another layout",
       {{"EXITINFO.110", kBoard110}, {"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}},
       0,
       Files{{"EXITINFO.110", kBoard110}, {"EXITINFO.BBS", kBoard276}},
       "EXITINFO.110 left as found"},
      {"two backups and no record: either could be the board's",
       {{"EXITINFO.110", kBoard110}, {"EXITINFO.276", kBoard276}},
       5,
       std::nullopt,
       "vokpc: recover: "},
      {"a 2.00 record that is neither backup's conversion",
       {{"EXITINFO.110", kBoard110},
        {"EXITINFO.276", kBoard276},
        {"EXITINFO.BBS", Moved(kConverted276, kRaLocation)}},
       5,
       std::nullopt,
       "files left as found"},
  };
}

void PutFiles(const Board& board, const Files& files) {
  for (const auto& [name, bytes] : files) board.Put(name, bytes);
}

void ExpectFiles(const Board& board, Files files, const std::string& what) {
  files.push_back({"dorinfo1.def", board.Read("dorinfo1.def")});
  std::sort(files.begin(), files.end());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    names.push_back(name);
    EXPECT_EQ(board.Read(name), bytes) << what << ": " << name;
  }
  EXPECT_EQ(board.Entries(), names) << what;
}

TEST(VokpcRecover, PutsBackWhatARunThatDiedLeftAndNothingElse) {
  for (const RecoverCase& c : RecoverCases()) {
    Board board;
    board.Write(kBoard276, nullptr, nullptr);
    board.Remove("EXITINFO.BBS");
    PutFiles(board, c.before);
    RunResult r = board.Recover();
    EXPECT_EQ(r.code, c.exit_code) << c.what << "\n" << r.err;
    ExpectFiles(board, c.after ? *c.after : c.before, c.what);
    const std::string& said = c.exit_code == 0 ? r.out : r.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
  }
}

TEST(VokpcRecover, LeavesADirectoryARunningDoorHolds) {
  Board board;
  board.Write(kConverted276, nullptr, nullptr);
  board.Put("EXITINFO.276", kBoard276);
  board.Hold();
  RunResult r = board.Recover();
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("vokpc: recover: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a door is running"), std::string::npos) << r.err;
  ExpectFiles(board, {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}}, "held");
  board.Release();
  EXPECT_EQ(board.Recover().code, 0);
  ExpectFiles(board, {{"EXITINFO.BBS", kBoard276}}, "released");
}

TEST(VokpcRecover, SaysWhatIsWrongWithItsArguments) {
  Board board;
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"recover"}, 2, "vokpc: recover: give one directory"},
      {{"recover", "a", "b"}, 2, "vokpc: recover: give one directory"},
      {{"recover", (board.dir() / "none").string()}, 5, "vokpc: recover: "},
  };
  for (const auto& c : cases) {
    RunResult r = board.Vokpc(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.size();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

struct StartCase {
  const char* what;
  Files before;
  Files after;
  const char* logged;
};

TEST(DoorStart, RecoversOnlyItsOwnConversion) {
  const StartCase cases[] = {
      {"the board's file missing",
       {{"EXITINFO.276", kBoard276}},
       {{"EXITINFO.BBS", kBoard276}},
       "Recovering "},
      {"the record converted",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}},
       {{"EXITINFO.BBS", kBoard276}},
       "Recovering "},
      // A 2.00 record that is not the backup's conversion may be one the
      // board wrote: both stay, and the run takes the 2.00 record as it is.
      {"a 2.00 record of the board's own",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", Moved(kConverted276, kRaLocation)}},
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", Moved(kConverted276, kRaLocation)}},
       "Exitinfo.276 alone - EXITINFO.BBS is not its conversion"},
      // A crash backup beside a new record the board wrote since: the
      // run backs up the new record and keeps the old one aside.
      {"a crash backup and a new record of the board's",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kOther276}},
       {{"EXITINFO.BBS", kOther276}, {"EXITOLD1.276", kBoard276}},
       "EXITOLD1.276 - left by a run that did not end"},
      {"a crash backup, a new record and a name of the aside taken",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kOther276}, {"EXITOLD1.276", kBoard110}},
       {{"EXITINFO.BBS", kOther276}, {"EXITOLD1.276", kBoard110}, {"EXITOLD2.276", kBoard276}},
       "EXITOLD2.276 - left by a run that did not end"},
      // The board's record byte for byte: the copy the run makes anyway.
      {"a backup the board's record equals",
       {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kBoard276}},
       {{"EXITINFO.BBS", kBoard276}},
       "Finished"},
      {"another program's temporary file",
       {{"EXITINFO.$$$", Bytes(10, 1)}, {"EXITINFO.BBS", kBoard276}},
       {{"EXITINFO.$$$", Bytes(10, 1)}, {"EXITINFO.BBS", kBoard276}},
       "Finished"},
  };
  for (const StartCase& c : cases) {
    Board board;
    board.DebugLog();
    board.Write(kBoard276, nullptr, nullptr);
    board.Remove("EXITINFO.BBS");
    PutFiles(board, c.before);
    RunResult r = board.Door(Fault{});
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.err;
    ExpectFiles(board, c.after, c.what);
    EXPECT_NE(board.Log().find(c.logged), std::string::npos) << c.what << "\n" << board.Log();
  }
}

// A backup left by a crash is the board's record of that call: the next
// run never overwrites it. Where no name is free to keep it under, the
// run converts nothing and says so with exit code 5.
TEST(DoorStart, KeepsACrashBackupOrConvertsNothing) {
  Board board;
  board.Write(kOther276, nullptr, nullptr);
  board.Put("EXITINFO.276", kBoard276);
  RunResult kept = board.Door(Fault{});
  EXPECT_EQ(kept.code, 0) << kept.err;
  EXPECT_NE(kept.err.find("vok: "), std::string::npos) << kept.err;
  EXPECT_NE(kept.err.find("EXITINFO.276 was left by a run that did not end: kept as"),
            std::string::npos)
      << kept.err;
  ExpectFiles(board, {{"EXITINFO.BBS", kOther276}, {"EXITOLD1.276", kBoard276}}, "kept");

  Files full = {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kOther276}};
  for (char n = '1'; n <= '9'; ++n)
    full.push_back({std::string("EXITOLD") + n + ".276", Bytes(5, static_cast<uint8_t>(n))});
  Board crowded;
  crowded.Write(kOther276, nullptr, nullptr);
  PutFiles(crowded, full);
  RunResult refused = crowded.Door(Fault{});
  EXPECT_EQ(refused.code, 5) << refused.err;
  EXPECT_NE(refused.err.find("are all taken: nothing converted"), std::string::npos) << refused.err;
  ExpectFiles(crowded, full, "all names taken");
}

// A second door on a directory another door holds neither converts nor
// restores: the first door's files stay as they are, and the second's
// exit call touches nothing and does not stop it.
TEST(DoorStart, LeavesADirectoryAnotherDoorHolds) {
  Board board;
  board.DebugLog();
  board.Write(kConverted276, nullptr, nullptr);
  board.Put("EXITINFO.276", kBoard276);
  board.Hold();
  RunResult r = board.Door(Fault{});
  EXPECT_EQ(r.code, 0) << r.err;
  ExpectFiles(board, {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}}, "held");
  const std::string log = board.Log();
  EXPECT_NE(log.find("ExitInfo.BBS in use by another door - not converting"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Converting : "), std::string::npos) << log;
  EXPECT_EQ(log.find("Opening QBBS 2.76 ExitInfo.276"), std::string::npos) << "restored:\n" << log;
  // The exit call writes the entry's lines and nothing else.
  size_t last = log.rfind("ExitInfo.BBS Conversion Routines");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(last, log.find("ExitInfo.BBS Conversion Routines")) << "one entry line per call";
  EXPECT_NE(log.find("RA200 is NOT true... hmmm", last), std::string::npos);

  // Once the first door has gone, the next door converts and restores.
  board.Release();
  board.Remove("EXITINFO.276");
  board.Put("EXITINFO.BBS", kBoard276);
  EXPECT_EQ(board.Door(Fault{}).code, 0);
  ExpectFiles(board, {{"EXITINFO.BBS", kBoard276}}, "released");
}

// Two doors at once on one board directory, as a board that starts a
// second node on the first one's directory does: the second finds the
// directory held, plays its prompt and ends with 0 without touching the
// first one's files; the first puts the board's record back at its end.
TEST(TwoDoors, TheSecondLeavesTheFirstOnesFilesAlone) {
  Board board;
  board.Write(kBoard276, nullptr, nullptr);
  OpenDoor first(board, "first");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto converted = [&] {
    return board.Read("EXITINFO.BBS") == kConverted276 && !board.Has("EXITINFO.$$$");
  };
  while (!converted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(converted()) << "the first door did not convert";
  RunResult second = board.Door(Fault{});
  EXPECT_EQ(second.code, 0) << second.err;
  ExpectFiles(board, {{"EXITINFO.276", kBoard276}, {"EXITINFO.BBS", kConverted276}},
              "after the second door");
  first.Answer();
  RunResult end = first.Wait();
  EXPECT_EQ(end.code, 0) << end.err;
  ExpectFiles(board, {{"EXITINFO.BBS", kBoard276}}, "after the first door");
}

}  // namespace
}  // namespace record_faults
