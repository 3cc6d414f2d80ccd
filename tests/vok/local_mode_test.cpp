// The door run by hand (/L): answer keys, selection of the prompt file,
// the command-line positions, the "/#" displays and the keeper link.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

// Builds a prompt file of five CRLF-ended lines, with `row` on the third and a double quote
// closing the text. OneFrame("Go") gives 1, 0, 12, 1 and Go".
// KeeperLinkPostsOnceAndEndsWithDoorEnded looks for its text on row 12, so it depends on the
// default.
std::string OneFrame(const std::string& text, int row = 12) {
  return "1\r\n0\r\n" + std::to_string(row) + "\r\n1\r\n" + text + "\"\r\n";
}

class LocalMode : public VokTest {
 protected:
  // Runs vok with the given parameters after typing `keys` (character,
  // scan) into the keyboard buffer; returns the exit code.
  int RunWithKeys(const std::vector<std::string>& args,
                  const std::vector<std::pair<uint8_t, uint8_t>>& keys, const fs::path& cwd = {}) {
    // The keys go into the machine image before vok exists and wait there for it. This suits tests
    // that need no look at the screen before the answer; RunAndAnswer is for the others.
    for (auto [c, s] : keys) machine->TypeKey(c, s);
    Child vok = Start("vok", args, false, cwd);
    return Wait(vok);
  }
  // Starts vok, waits until the screen shows `text`, then types the keys.
  int RunAndAnswer(const std::vector<std::string>& args, const std::string& text,
                   const std::vector<std::pair<uint8_t, uint8_t>>& keys, const fs::path& cwd = {}) {
    Child vok = Start("vok", args, false, cwd);
    // Polls for at most 1000 waits of 10 ms, about ten seconds, and then goes on without failing.
    // The keys are typed even if the text never came, so that vok still gets its chance to end.
    for (int i = 0; i < 1000 && !ScreenShows(text); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken before the keys are typed, because what vok draws after the answer may replace the
    // text.
    text_seen = ScreenShows(text);
    for (auto [c, s] : keys) machine->TypeKey(c, s);
    return Wait(vok);
  }
  // Set by RunAndAnswer alone and overwritten on each call; after RunWithKeys it says nothing
  // about that run.
  bool text_seen = false;
  // Searches row by row, so a text that runs over the end of a row is not found.
  bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= 25; row++) {
      if (machine->Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// `character` and `scan` are what the test types; `keystroke` holds the scan code in its high byte
// and the character in its low byte. 'y', 'J' and 'j' all have to come back as 0x1559, which is
// scan 0x15 with 'Y' (0x59), so the typed key is not simply repeated.
struct YesNoKey {
  const char* name;
  uint8_t character;
  uint8_t scan;
  uint16_t keystroke;  // what the board finds
};

class YesNoAnswer : public LocalMode,
                    public ::testing::WithParamInterface<std::tuple<YesNoKey, bool>> {};

TEST_P(YesNoAnswer, LeavesTheAnswerKeystrokes) {
  auto [key, keeper] = GetParam();
  if (keeper) {
    ASSERT_TRUE(machine->StandInForKeeper());
  }
  WriteFile(dir / "ASK.VYK", OneFrame("Sure?"));
  EXPECT_EQ(RunWithKeys({"/L", "ASK"}, {{key.character, key.scan}}), 0);
  // Six keystrokes are due with the keeper and four without. Comparing the whole buffer also shows
  // that the typed key itself was taken out, since it would otherwise stand there as an extra
  // entry.
  std::vector<uint16_t> expected(keeper ? 6 : 4, key.keystroke);
  EXPECT_EQ(machine->PendingKeys(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, YesNoAnswer,
    ::testing::Combine(
        ::testing::Values(YesNoKey{"Y", 'Y', 0x15, 0x1559}, YesNoKey{"y", 'y', 0x15, 0x1559},
                          YesNoKey{"J", 'J', 0x24, 0x1559}, YesNoKey{"j", 'j', 0x24, 0x1559},
                          YesNoKey{"N", 'N', 0x31, 0x314E}, YesNoKey{"n", 'n', 0x31, 0x314E},
                          YesNoKey{"Equals", '=', 0x0D, 0x0D3D},
                          YesNoKey{"Enter", '\r', 0x1C, 0x1C0D}),
        ::testing::Bool()),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must be unique, hence
      // "Equals" and "Enter" for those keys and the suffix for the two keeper settings.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "WithKeeper" : "WithoutKeeper");
    });

// In an ordinary prompt "/!" leaves eight keystrokes, as StuffSwitchPosition checks; in a yes/no
// prompt the count stays at four, here of Enter (0x1C0D).
TEST_F(LocalMode, EnterInAYesNoPromptWithStuffingLeavesTheYesNoCount) {
  WriteFile(dir / "ASK.VYK", OneFrame("Sure?"));
  EXPECT_EQ(RunWithKeys({"/L", "ASK", "/!"}, {{'\r', 0x1C}}), 0);
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(4, 0x1C0D));
}

// The Enter comes last because it is the key that ends an ordinary prompt. With no "/!" given, the
// buffer must be empty afterwards.
TEST_F(LocalMode, YesNoKeysDoNothingInAnOrdinaryPrompt) {
  WriteFile(dir / "GO.VOK", OneFrame("Go"));
  EXPECT_EQ(RunWithKeys({"/L", "GO"}, {{'Y', 0x15}, {'=', 0x0D}, {'\r', 0x1C}}), 0);
  EXPECT_TRUE(machine->PendingKeys().empty());
}

struct StuffPosition {
  // Counted from 1 with "/L" as the first. It must be at least 3, because "/L" and "GO" already
  // fill the first two places.
  int position;  // where "/!" stands
  bool stuffed;
};

class StuffSwitchPosition : public LocalMode,
                            public ::testing::WithParamInterface<StuffPosition> {};

TEST_P(StuffSwitchPosition, CountsOnlyInPositionsOneToFifteen) {
  WriteFile(dir / "GO.VOK", OneFrame("Go"));
  // Fillers bring the list to position - 1 entries, so that "/!" lands exactly on the position.
  // For 15 that is "/L", "GO" and twelve "x", 14 entries in all; for 16 it takes thirteen "x".
  std::vector<std::string> args = {"/L", "GO"};
  while (static_cast<int>(args.size()) < GetParam().position - 1) args.push_back("x");
  args.push_back("/!");
  EXPECT_EQ(RunWithKeys(args, {{'\r', 0x1C}}), 0);
  EXPECT_EQ(machine->PendingKeys().size(), GetParam().stuffed ? 8u : 0u);
}

// 3 is the first place free after the prompt name; 15 and 16 are the two sides of the limit.
INSTANTIATE_TEST_SUITE_P(Positions, StuffSwitchPosition,
                         ::testing::Values(StuffPosition{3, true}, StuffPosition{15, true},
                                           StuffPosition{16, false}),
                         [](const auto& info) {
                           return "At" + std::to_string(info.param.position);
                         });

// The first key is Ctrl-Backspace (0x7F with scan 0x0E), which restarts the prompt, and the Enter
// then ends it. A bottom line drawn again on the second pass would scroll the marker one row
// further, off row 2.
TEST_F(LocalMode, CtrlBackspaceStartsANewPassWithoutASecondBottomLine) {
  WriteFile(dir / "GO.VOK", OneFrame("Go", 12));
  machine->WriteText(3, 1, "MARKER", 0x07);
  EXPECT_EQ(RunWithKeys({"/L", "GO"}, {{0x7F, 0x0E}, {'\r', 0x1C}}), 0);
  // Without the keeper the bottom line scrolls the screen once, not twice.
  EXPECT_EQ(machine->Row(2).substr(0, 6), "MARKER");
  EXPECT_NE(machine->Row(25).find("Vok v2 by Tarn-V   Name: Mister Unknown"), std::string::npos);
}

TEST_F(LocalMode, BottomLineWithTheKeeperDoesNotScroll) {
  ASSERT_TRUE(machine->StandInForKeeper());
  WriteFile(dir / "GO.VOK", OneFrame("Go", 12));
  machine->WriteText(3, 1, "MARKER", 0x07);
  EXPECT_EQ(RunWithKeys({"/L", "GO"}, {{'\r', 0x1C}}), 0);
  EXPECT_EQ(machine->Row(3).substr(0, 6), "MARKER");
  EXPECT_EQ(machine->Row(25).substr(0, 25), "Vok v2 by Tarn-V   Name: ");
  // Row numbers start at 1 but string indexes at 0, so index 58 is column 59, and index 79 below
  // is the last column, which must stay blank.
  EXPECT_EQ(machine->Row(25).substr(58, 9), "op: Local");
  EXPECT_EQ(machine->AttrAt(25, 1), 0x4F);
  EXPECT_EQ(machine->Row(25)[79], ' ');
}

TEST_F(LocalMode, TabShowsNoteAAndReturnsToTheFrameOrigin) {
  // Written out by hand because the fourth line is 7 here, while OneFrame always puts 1 there.
  WriteFile(dir / "GO.VOK", "1\r\n0\r\n12\r\n7\r\nGo\"\r\n");
  EXPECT_EQ(RunWithKeys({"/L", "GO"}, {{'\t', 0x0F}, {'\t', 0x0F}, {'\r', 0x1C}}), 0);
  // The screen holds single-byte characters, so 0xE1 is added as one byte; a letter typed in a
  // UTF-8 source would become two bytes and never match.
  std::string note_a = std::string("Vok v2.00") + '\xE1' + " Made By Tarn-V";
  EXPECT_EQ(machine->Row(22).substr(0, note_a.size()), note_a);
  EXPECT_EQ(machine->Row(23).substr(0, 51), "Some Special Keys Are ctrl-backspace,tab,ctrl-enter");
  EXPECT_EQ(machine->AttrAt(22, 1), 0x0F);
}

TEST_F(LocalMode, CtrlEnterShowsNoteB) {
  WriteFile(dir / "GO.VOK", OneFrame("Go"));
  // Ctrl-Enter has the same scan code as Enter (0x1C); only the character, '\n' against '\r',
  // tells them apart.
  EXPECT_EQ(RunWithKeys({"/L", "GO"}, {{'\n', 0x1C}, {'\r', 0x1C}}), 0);
  EXPECT_EQ(machine->Row(23).substr(0, 74),
            "This is Vok Made By Tarn-V, if You Want anatha Prompt press ctrl-backspace");
}

// Which prompt plays: each file draws its own name.
class Selection : public LocalMode {
 protected:
  void SetUp() override {
    LocalMode::SetUp();
    fs::create_directories(dir / "yes");
    fs::create_directories(dir / "ord");
    fs::create_directories(dir / "empty");
    // Each directory holds one prompt, so a random pick from it has a single possible result and
    // the tests stay repeatable. "empty" exists without files, which keeps "nothing found" apart
    // from a missing directory.
    WriteFile(dir / "yes" / "ONLY.VYK", OneFrame("YESNO-ONLY"));
    WriteFile(dir / "ord" / "ONE.VOK", OneFrame("ORDINARY-ONE"));
    WriteFile(dir / "NAMED.VOK", OneFrame("NAMED-VOK"));
  }
};

// "/R" stands first on the command line and still loses, so the kind of prompt decides here and
// not the order of the switches.
TEST_F(Selection, YesNoDirectoryWinsOverOrdinaryDirectory) {
  EXPECT_EQ(RunAndAnswer({"/L", "/R", "ord", "/M", "yes"}, "YESNO-ONLY", {{'y', 0x15}}), 0);
  EXPECT_TRUE(text_seen);
  EXPECT_EQ(machine->PendingKeys().size(), 4u);
}

TEST_F(Selection, NamedOrdinaryPromptBeforeRandomDirectory) {
  EXPECT_EQ(RunAndAnswer({"/L", "NAMED", "/R", "ord"}, "NAMED-VOK", {{'\r', 0x1C}}), 0);
  EXPECT_TRUE(ScreenShows("NAMED-VOK"));
  EXPECT_FALSE(ScreenShows("ORDINARY-ONE"));
}

// No path follows "/R", so the prompt has to come from the working directory, which is why vok is
// started in "ord".
TEST_F(Selection, RandomFromCurrentDirectoryWhenLast) {
  EXPECT_EQ(RunAndAnswer({"/L", "/R"}, "ORDINARY-ONE", {{'\r', 0x1C}}, dir / "ord"), 0);
  EXPECT_TRUE(ScreenShows("ORDINARY-ONE"));
}

TEST_F(Selection, HiddenPromptIsFoundWhenNamedButNeverAtRandom) {
  fs::create_directories(dir / "hid");
  WriteFile(dir / "hid" / "SECRET.VOK", OneFrame("HIDDEN-ONE"));
  // 0x22 is the DOS hidden bit (0x02) plus the archive bit (0x20), stored as four characters
  // without a closing zero. On a file system without user attributes the call fails and the test
  // stops here.
  ASSERT_EQ(setxattr((dir / "hid" / "SECRET.VOK").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  // No key is typed: with nothing to pick from, vok must end by itself, or Wait runs into its time
  // limit.
  EXPECT_EQ(RunWithKeys({"/L", "/R", "hid"}, {}), 0);
  EXPECT_TRUE(ScreenShows("No files found"));
  EXPECT_FALSE(ScreenShows("HIDDEN-ONE"));
  machine->WriteText(1, 1, std::string(80, ' '), 0x07);
  EXPECT_EQ(RunAndAnswer({"/L", "hid/SECRET"}, "HIDDEN-ONE", {{'\r', 0x1C}}), 0);
  EXPECT_TRUE(ScreenShows("HIDDEN-ONE"));
}

struct Pick {
  const char* name;
  std::vector<std::string> args;
  // RunAndAnswer waits for this text before it types, so it must be unique among the prompts of
  // the fixture.
  const char* plays;  // text of the prompt that plays
  const char* not_played;
  bool yes_no;  // a yes/no prompt: 'y' answers it
};

class SelectionCase : public Selection, public ::testing::WithParamInterface<Pick> {
 protected:
  void SetUp() override {
    Selection::SetUp();
    WriteFile(dir / "ASK.VYK", OneFrame("ASK-YESNO"));
    WriteFile(dir / "ASK.VOK", OneFrame("ASK-ORDINARY"));
  }
};

TEST_P(SelectionCase, PlaysTheRightPrompt) {
  const Pick& p = GetParam();
  // One answer serves both kinds. A yes/no prompt ends on the 'y', and the Enter behind it must
  // not turn up among the four keystrokes left; an ordinary prompt passes over the 'y' and ends on
  // the Enter.
  std::vector<std::pair<uint8_t, uint8_t>> answer = {{'y', 0x15}, {'\r', 0x1C}};
  EXPECT_EQ(RunAndAnswer(p.args, p.plays, answer), 0);
  EXPECT_TRUE(text_seen) << p.plays;
  EXPECT_FALSE(ScreenShows(p.not_played));
  // 'y' answers a yes/no prompt; an ordinary one waits for the Enter.
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(p.yes_no ? 4 : 0, 0x1559));
}

// NAMED exists only as NAMED.VOK, so the yes/no directory named after it wins. ASK does have a
// yes/no file, but there "/m yes" stands earlier and wins, so among yes/no sources the order
// counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionCase,
    ::testing::Values(
        Pick{"YesNoBeforeOrdinaryOfOneName", {"/L", "ASK"}, "ASK-YESNO", "ASK-ORDINARY", true},
        Pick{"NameWithoutYesNoThenYesNoDirectory",
             {"/L", "NAMED", "/M", "yes"},
             "YESNO-ONLY",
             "NAMED-VOK",
             true},
        Pick{"NameInAnyCase", {"/L", "named"}, "NAMED-VOK", "YESNO-ONLY", false},
        Pick{"YesNoDirectoryBeforeLaterYesNoName",
             {"/L", "/m", "yes", "ASK"},
             "YESNO-ONLY",
             "ASK-YESNO",
             true}),
    [](const auto& info) { return std::string(info.param.name); });

// The extension is always added: a name given with one matches nothing, so
// no frame is drawn, yet Enter still ends the run.
TEST_F(Selection, NameWithItsExtensionPlaysNothing) {
  Child vok = Start("vok", {"/L", "NAMED.VOK"}, false);
  // No text is expected, so there is nothing to poll for and a fixed pause stands in. Its length
  // is not critical for the key, which waits in the buffer if vok is slower.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  machine->TypeKey('\r', 0x1C);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_FALSE(ScreenShows("NAMED-VOK"));
}

// A name so long that its extension would not fit in a text names no
// prompt: cut to 255 characters it lost ".VYK", and with a wildcard in it
// the search matched a file of no extension, played as a yes/no prompt.
TEST_F(Selection, NameTooLongForItsExtensionNamesNoPrompt) {
  WriteFile(dir / "yes" / "ONLY", OneFrame("NO-EXTENSION"));
  // The name has 2 + 260 = 262 characters, past the limit of 255. vok runs in "yes" so that the
  // file ONLY, which begins with the same letter, is within reach of the wildcard.
  Child vok = Start("vok", {"/L", "O*" + std::string(260, 'x')}, false, dir / "yes");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The 'y' is a probe: a yes/no prompt wrongly played would take it as its answer and leave
  // keystrokes behind, which the empty buffer below rules out. The Enter ends the run.
  machine->TypeKey('y', 0x15);
  machine->TypeKey('\r', 0x1C);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_FALSE(ScreenShows("NO-EXTENSION"));
  EXPECT_TRUE(machine->PendingKeys().empty());
}

// Positions beyond the parameters read empty, and an empty position names
// no prompt: not one of the current directory's, nor a file named just by
// the extension (which DOS cannot even hold).
TEST_F(Selection, EmptyPositionsNameNoPrompt) {
  WriteFile(dir / "yes" / ".VYK", OneFrame("DOT-FILE"));
  WriteFile(dir / "yes" / ".VOK", OneFrame("DOT-FILE"));
  Child vok = Start("vok", {"/L"}, false, dir / "yes");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  machine->TypeKey('y', 0x15);
  machine->TypeKey('\r', 0x1C);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_FALSE(ScreenShows("YESNO-ONLY"));
  EXPECT_FALSE(ScreenShows("DOT-FILE"));
  EXPECT_TRUE(machine->PendingKeys().empty());
}

// With no yes/no prompt to play, the door state is still 1 after the exit; the next test has the
// same message and exit code, but its state goes to 0.
TEST_F(Selection, NoYesNoFilesEndsAtOnceLeavingTheDoorRunning) {
  ASSERT_TRUE(machine->StandInForKeeper());
  EXPECT_EQ(RunWithKeys({"/L", "/M", "empty"}, {}), 0);
  EXPECT_TRUE(ScreenShows("No files found"));
  EXPECT_EQ(machine->DoorState(), 1);
}

TEST_F(Selection, NoOrdinaryFilesGoesThroughTheEndSteps) {
  ASSERT_TRUE(machine->StandInForKeeper());
  EXPECT_EQ(RunWithKeys({"/L", "/R", "empty"}, {}), 0);
  EXPECT_TRUE(ScreenShows("No files found"));
  EXPECT_EQ(machine->DoorState(), 0);
}

TEST_F(LocalMode, TypeDisplaysRunInOrderThroughTheCommandInterpreter) {
  fs::path log = dir / "interpreter.log";
  WriteFile(dir / "command.sh", "#!/bin/sh\necho \"$@\" >> " + log.string() + "\n");
  chmod((dir / "command.sh").c_str(), 0755);
  env["COMSPEC"] = (dir / "command.sh").string();
  WriteFile(dir / "GO.VOK", OneFrame("Go"));
  EXPECT_EQ(RunWithKeys({"/L", "GO", "/#", "first.ans", "/#", "second.ans", "/#"}, {{'\r', 0x1C}}),
            0);
  // The last "/#" has no file name after it and still makes a call, with nothing following "type".
  EXPECT_EQ(ReadFile(log), "/c type first.ans\n/c type second.ans\n/c type\n");
}

TEST_F(LocalMode, KeeperLinkPostsOnceAndEndsWithDoorEnded) {
  ASSERT_TRUE(machine->StandInForKeeper());
  WriteFile(dir / "GO.VOK", OneFrame("Go"));
  // Cleared before vok starts, so that a 4 counted in the loop can only have been posted by this
  // run.
  machine->SetByte(pc::kRestoreRequest, 0);
  Child vok = Start("vok", {"/L", "GO"}, false);
  // Play the keeper: count restore requests and acknowledge each.
  int requests = 0;
  bool saw_running = false;
  // Ends when the frame is on the screen, at a second request, or after 3000 short waits. A second
  // request is let through to the count so that the check for exactly one can fail.
  for (int i = 0; i < 3000 && requests < 2; i++) {
    if (machine->RestoreRequest() == 4) {
      requests++;
      machine->SetByte(pc::kRestoreRequest, 1);
    }
    // Has to be sampled while vok runs, because the state is back at 0 once it has ended.
    if (machine->DoorState() == 1) saw_running = true;
    if (machine->Row(12).find("Go") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  machine->TypeKey('\r', 0x1C);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(saw_running);
  EXPECT_EQ(machine->DoorState(), 0);
}

// Started without parameters, vok shows its help and ends without a key. Nobody plays the keeper
// here, so the request stays unacknowledged at 4 and the door state stays at 1.
TEST_F(LocalMode, HelpScreenLeavesTheDoorRunning) {
  ASSERT_TRUE(machine->StandInForKeeper());
  Child vok = Start("vok", {}, false);
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(machine->DoorState(), 1);
  EXPECT_EQ(machine->RestoreRequest(), 4);
}

}  // namespace
}  // namespace voktest
