// The door as a board runs it: drop file, exit-information conversion,
// the caller on a socket pair, the answer left in the keyboard buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_files.h"
#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

const std::string kEsc = "\x1b";
std::string Sgr(const std::string& body) {
  return kEsc + "[" + body + "m";
}

using support::QuickBbs276Record;

class DoorMode : public BoardDoorTest {
 protected:
  bool ConvertedDuringRun() {
    return fs::file_size(board / "EXITINFO.BBS") == 2363 &&
           ReadFile(board / "EXITINFO.276") == QuickBbs276Record();
  }
};

TEST_F(DoorMode, EnterWithStuffingLeavesEightEntersAndTheBoardRecord) {
  // What the caller receives is the golden case tests/golden/door.cases.
  Child vok = Start("vok", {"TWO", "/!"}, true);
  EXPECT_NE(ReadCaller(vok, "Bye").find("Bye"), std::string::npos);
  EXPECT_TRUE(ConvertedDuringRun());

  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(machine->Word(pc::kKeyHead), 0x1E);
  EXPECT_EQ(machine->Word(pc::kKeyTail), 0x2E);
  for (uint16_t slot = 0x1E; slot <= 0x3A; slot += 2)
    EXPECT_EQ(machine->Word(pc::kBiosData + slot), 0x1C0D);
  EXPECT_EQ(machine->Byte(pc::kBiosData + 0x3C), 0x1C);
  EXPECT_EQ(machine->Byte(pc::kBiosData + 0x3D), 0x00);
  ExpectBoardRecordBack();
}

TEST_F(DoorMode, EnterWithoutStuffingLeavesTheBufferAlone) {
  machine->SetWord(pc::kBiosData + 0x20, 0xBEEF);  // an old keystroke, no longer pending
  Child vok = Start("vok", {"TWO"}, true);
  ReadCaller(vok, "Hello");
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(machine->Word(pc::kKeyHead), 0x1E);
  EXPECT_EQ(machine->Word(pc::kKeyTail), 0x1E);
  EXPECT_EQ(machine->Word(pc::kBiosData + 0x20), 0xBEEF);
  ExpectBoardRecordBack();
}

// Every early end of a door run puts the board's record back.
struct EarlyExit {
  const char* name;
  int minutes;     // minutes left in the drop file
  bool hang_up;    // the caller drops the line once the prompt plays
  bool no_fossil;  // no FOSSIL driver loaded
  int exit_code;
};

class DoorEarlyExit : public DoorMode, public ::testing::WithParamInterface<EarlyExit> {};

TEST_P(DoorEarlyExit, EndsWithItsCodeAndTheRecordRestored) {
  const EarlyExit& c = GetParam();
  WriteDropFile(board, c.minutes);
  if (c.no_fossil) {
    Child vok = Start("vok", {"TWO", "/!"}, false);
    EXPECT_EQ(Wait(vok), c.exit_code);
    EXPECT_NE(machine->Row(1).find("Fossil not installed"), std::string::npos) << machine->Row(1);
  } else {
    Child vok = Start("vok", {"TWO", "/!"}, true);
    if (c.hang_up) {
      ReadCaller(vok, "Hello");
      EXPECT_TRUE(ConvertedDuringRun());
      vok.line.reset();  // the caller hangs up
    }
    EXPECT_EQ(Wait(vok), c.exit_code);
  }
  ExpectBoardRecordBack();
  EXPECT_EQ(machine->PendingKeys().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Exits, DoorEarlyExit,
                         ::testing::Values(EarlyExit{"CarrierLost", 60, true, false, 1},
                                           EarlyExit{"TimeUsedUp", 1, false, false, 2},
                                           EarlyExit{"NoFossil", 60, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// "/M" without a file ends at once, "/R" without one through the end steps;
// both put the board's record back.
struct NoFiles {
  const char* name;
  const char* switch_text;
  int door_state;  // the keeper's byte after the run
};

class DoorNoFiles : public DoorMode, public ::testing::WithParamInterface<NoFiles> {};

TEST_P(DoorNoFiles, EndsWithZeroAndTheRecordRestored) {
  ASSERT_TRUE(machine->StandInForKeeper());
  fs::create_directories(dir / "empty");
  Child vok = Start("vok", {GetParam().switch_text, "empty"}, true);
  EXPECT_EQ(Wait(vok), 0);
  ExpectBoardRecordBack();
  EXPECT_EQ(machine->DoorState(), GetParam().door_state);
  bool shown = false;
  for (int row = 1; row <= 25; row++) shown |= machine->Row(row).rfind("No files found", 0) == 0;
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Switches, DoorNoFiles,
                         ::testing::Values(NoFiles{"YesNo", "/M", 1}, NoFiles{"Ordinary", "/R", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A ctrl-backspace with Enter right behind it: the new pass blanks the old
// prompt's row and draws its random choice anew from the directory; the
// Enter is taken by the first poll of that pass, before any frame, and the
// end steps tidy the new prompt's row.
TEST_F(DoorMode, CtrlBackspaceThenEnterDrawsANewChoiceAndEnds) {
  fs::create_directories(dir / "yes");
  WriteFile(dir / "yes" / "FIRST.VYK", "1\r\n0\r\n5\r\n1\r\nFIRST\"\r\n");
  // Relative: the second pass, already in "yes", fails to enter "yes" again
  // and searches where it is.
  Child vok = Start("vok", {"/M", "yes"}, true);
  ReadCaller(vok, "FIRST");
  fs::remove(dir / "yes" / "FIRST.VYK");
  WriteFile(dir / "yes" / "SECOND.VYK", "1\r\n0\r\n15\r\n1\r\nSECOND\"\r\n");
  size_t sent_at = received.size();
  SendCaller(vok, "\x7f\r");
  EXPECT_EQ(Wait(vok), 0);
  std::string after = received.substr(sent_at);
  size_t blank = after.find(kEsc + "[5;1H" + Sgr("0;0;30;40") + std::string(79, ' '));
  size_t tidy = after.find(kEsc + "[15;1H" + Sgr("0;0;37;40") + std::string(78, ' '));
  size_t park = after.find(kEsc + "[12;79H");
  EXPECT_NE(blank, std::string::npos) << after;
  EXPECT_NE(tidy, std::string::npos) << after;
  EXPECT_NE(park, std::string::npos) << after;
  EXPECT_LT(blank, tidy);
  EXPECT_LT(tidy, park);
  EXPECT_EQ(after.find("SECOND"), std::string::npos);
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(4, 0x1C0D));
  ExpectBoardRecordBack();
}

TEST_F(DoorMode, TabTwiceShowsNoteATwiceAndReturnsToTheFrameOrigin) {
  WriteFile(dir / "ONE.VOK", "1\r\n0\r\n10\r\n5\r\nHi\"\r\n");
  Child vok = Start("vok", {"ONE"}, true);
  ReadCaller(vok, "Hi");
  std::string note = std::string("Vok v2.00") + '\xE1' + " Made By Tarn-V";
  // Reads on until `found` holds or a few seconds have passed.
  auto read_until = [&](auto found) {
    for (int i = 0; i < 100 && !found(); i++) ReadCaller(vok, "\x01", 0.05);
  };
  SendCaller(vok, "\t");
  read_until([&] { return received.find(note) != std::string::npos; });
  size_t first = received.find(note);
  ASSERT_NE(first, std::string::npos);
  SendCaller(vok, "\t");
  read_until([&] { return received.find(note, first + 1) != std::string::npos; });
  size_t second = received.find(note, first + 1);
  ASSERT_NE(second, std::string::npos);
  read_until([&] { return received.find(kEsc + "[10;5H", second) != std::string::npos; });
  // Each note is drawn on rows 22 and 23, then the cursor goes back to the
  // frame origin before anything else is drawn.
  for (size_t at : {first, second}) {
    size_t row23 = received.find(kEsc + "[23;1H", at);
    size_t origin = received.find(kEsc + "[10;5H", at);
    EXPECT_NE(row23, std::string::npos);
    EXPECT_NE(origin, std::string::npos);
    EXPECT_LT(row23, origin);
  }
  std::string row22 = machine->Row(22);
  EXPECT_EQ(row22.substr(0, note.size()), note);
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  ExpectBoardRecordBack();
}

TEST_F(DoorMode, MissingDropFileEndsWithFourAndTouchesNothing) {
  fs::remove(board / "dorinfo1.def");
  Child vok = Start("vok", {"TWO"}, true);
  EXPECT_EQ(Wait(vok), 4);
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), QuickBbs276Record());
}

TEST_F(DoorMode, MissingBoardDirectoryEndsWithSix) {
  env["RA"] = (dir / "no-such-board").string();
  Child vok = Start("vok", {"TWO"}, true);
  EXPECT_EQ(Wait(vok), 6);
}

TEST_F(DoorMode, LocalSwitchOnlyCountsInFirstPosition) {
  env.erase("RA");  // door mode then reads dorinfo1.def from the current directory
  Child vok = Start("vok", {"TWO", "/L"}, true);
  EXPECT_EQ(Wait(vok), 4);
}

TEST_F(DoorMode, InactiveCallerAfterASysopKeyEndsWithThree) {
  env["VOK_CLOCK_RATE"] = "120";
  Child vok = Start("vok", {"TWO"}, true);
  ReadCaller(vok, "Hello");
  machine->TypeKey(0, 0x3B);  // F1: the door now waits in its key input
  EXPECT_EQ(Wait(vok, 30), 3);
  // One warning bell, then three.
  EXPECT_GE(std::count(received.begin(), received.end(), '\a'), 4);
  ExpectBoardRecordBack();
}

TEST_F(DoorMode, KeeperGetsARestoreRequestAtStartAndAgainAfterStartUp) {
  ASSERT_TRUE(machine->StandInForKeeper());
  // Started through a link in the test's directory, the door keeps its
  // debug log there; the log's start-up pause separates the two postings.
  fs::create_symlink(BuildDir() / "vok", dir / "vok");
  Child vok = Start((dir / "vok").string(), {"TWO", "/debug"}, true);
  int requests = 0;
  for (int i = 0; i < 20000 && received.find("Hello") == std::string::npos; i++) {
    if (machine->RestoreRequest() == 4) {
      EXPECT_EQ(machine->DoorState(), 1);
      requests++;
      machine->SetByte(pc::kRestoreRequest, 1);  // served, as the keeper would
    }
    vok.line->Drain();
    received = vok.line->received();
    usleep(200);
  }
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(machine->DoorState(), 0);
  EXPECT_TRUE(fs::exists(dir / "DEBUG001.QND"));
}

// The kit's "/N" names the node during its own start-up only: the door
// sets node 001 again before it reads the drop file.
TEST_F(DoorMode, NodeSwitchLastsOnlyThroughTheKitStartUp) {
  env["VOK_CLOCK_RATE"] = "20";                         // the debug notice's pause
  fs::create_symlink(BuildDir() / "vok", dir / "vok");  // the log goes beside it
  Child vok = Start((dir / "vok").string(), {"TWO", "/N5", "/debug"}, true);
  ReadCaller(vok, "Hello");
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  std::string kit_log = ReadFile(dir / "DEBUG005.QND");
  std::string door_log = ReadFile(dir / "DEBUG001.QND");
  EXPECT_NE(kit_log.find("InitQuendo End"), std::string::npos) << kit_log;
  EXPECT_EQ(kit_log.find("Reading Dorinfo"), std::string::npos) << kit_log;
  EXPECT_NE(door_log.find("Reading Dorinfo"), std::string::npos) << door_log;
}

TEST_F(DoorMode, NoParametersShowsHelpWithoutTouchingTheBoard) {
  Child vok = Start("vok", {}, true);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), QuickBbs276Record());
  bool found = false;
  for (int row = 1; row <= 25; row++) {
    if (machine->Row(row).rfind("thanks 4 trying VOK v2.0", 0) == 0) found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace voktest
