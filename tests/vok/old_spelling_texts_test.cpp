// Texts that vok and brux have always written with their own spellings:
// the help screen, the notes, the status text, the directory message, the
// converter's log lines and the keeper's greeting. Sysops and their scripts
// know them as they stand, so no spelling in them may be "corrected". Each
// row names a text and the run that shows it; the run's screen (or debug
// log) must hold the text letter for letter.
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

enum class Shown {
  kHelpScreen,        // vok without parameters
  kNoteB,             // a local run, Ctrl-Enter
  kStatusLine,        // a door run, the sysop's F1
  kMissingDirectory,  // a door run whose board directory is gone
  kRa110Log,          // door runs with /debug on each older record
  kQbbs275Log,
  kQbbs276Log,
  kSbbs117Log,
  kKeeperStart,  // brux's first start
};

struct OldText {
  const char* text;
  Shown run;
};

const OldText kOldTexts[] = {
    {"thanks 4 trying VOK v2.0", Shown::kHelpScreen},
    {"nou with y/n/= suport", Shown::kHelpScreen},
    {"/L if You want to test without the set \"ra\" envirement", Shown::kHelpScreen},
    {"<Vokfilename> yust show that vok file", Shown::kHelpScreen},
    {"/! as last parameter wil put enough enters in the keyboard buffer", Shown::kHelpScreen},
    {"   that it will work with the real enther prompt in the ra language", Shown::kHelpScreen},
    {"   file (nummer 258) so this is advized couse ra fluches some buffers", Shown::kHelpScreen},
    {"/# <filename> this will show a ansi / ascII file on the local screen", Shown::kHelpScreen},
    {"              specialy 4 the screen blanker of ra ", Shown::kHelpScreen},
    {"/M <Vokfiles path> this will randomly load a .VYK amd nou you must", Shown::kHelpScreen},
    {"Yo Dudes 20 thumbes up for supporting me !!", Shown::kHelpScreen},
    {"This is Vok Made By Tarn-V, if You Want anatha Prompt press ctrl-backspace", Shown::kNoteB},
    {"Press a anykey", Shown::kStatusLine},
    {"A Directory Change error has occured trying to locate", Shown::kMissingDirectory},
    {"Transfering RA 1.10 Data to RA 2.00 Format", Shown::kRa110Log},
    {"Transfering RA 2.00 Data back to RA 1.10 Format", Shown::kRa110Log},
    {"Transfering QBBS 2.75 Data to RA 2.00 Format", Shown::kQbbs275Log},
    {"Transfering RA 2.00 Data back to QBBS 2.75 Format", Shown::kQbbs275Log},
    {"Transfering QBBS 2.76 Data to RA 2.00 Format", Shown::kQbbs276Log},
    {"Transfering RA 2.00 Data back to QBBS 2.76 Format", Shown::kQbbs276Log},
    {"Transfering SuperBBS 1.17 Data to RA 2.00 Format", Shown::kSbbs117Log},
    {"Transfering RA 2.00 Data back to SuperBBS 1.17 Format", Shown::kSbbs117Log},
    {"Brux v1.0 nu resident", Shown::kKeeperStart},
};

const char kPrompt[] = "1\r\n0\r\n12\r\n1\r\nGo\"\r\n";

class OldSpellingTexts : public VokTest {
 protected:
  void SetUp() override {
    VokTest::SetUp();
    WriteFile(dir / "GO.VOK", kPrompt);
  }

  std::string Screen() {
    std::string rows;
    for (int row = 1; row <= 25; row++) rows += machine->Row(row) + "\n";
    return rows;
  }

  bool ScreenShows(const std::string& text) { return Screen().find(text) != std::string::npos; }

  // A board directory of its own with a drop file and a record of `size`
  // bytes (2363: the 2.00 layout, nothing to convert).
  fs::path Board(const std::string& name, size_t size) {
    fs::path at = dir / name;
    fs::create_directories(at);
    WriteDropFile(at);
    WriteFile(at / "EXITINFO.BBS", std::string(size, '\0'));
    return at;
  }

  // A door run with /debug on a record of `size` bytes, answered with
  // Enter; its debug log.
  std::string ConversionLog(const std::string& name, size_t size, const char* board_kind) {
    // Started through a link in a directory of its own, the door keeps its
    // debug log there.
    fs::path home = dir / (name + "-home");
    fs::create_directories(home);
    fs::create_symlink(BuildDir() / "vok", home / "vok");
    env["RA"] = Board(name, size).string();
    if (board_kind) env[board_kind] = "1";
    Child vok = Start((home / "vok").string(), {"GO", "/debug"}, true);
    ReadCaller(vok, "Go");
    SendCaller(vok, "\r");
    EXPECT_EQ(Wait(vok), 0) << name;
    if (board_kind) env.erase(board_kind);
    return ReadFile(home / "DEBUG001.QND");
  }

  // What `run` shows: the screen at its telling moment, or its debug log.
  std::string Output(Shown run) {
    switch (run) {
      case Shown::kHelpScreen: {
        Child vok = Start("vok", {}, false);
        EXPECT_EQ(Wait(vok), 0);
        return Screen();
      }
      case Shown::kNoteB: {
        machine->TypeKey('\n', 0x1C);  // Ctrl-Enter
        machine->TypeKey('\r', 0x1C);
        Child vok = Start("vok", {"/L", "GO"}, false);
        EXPECT_EQ(Wait(vok), 0);
        return Screen();
      }
      case Shown::kStatusLine: {
        env["RA"] = Board("status", 2363).string();
        Child vok = Start("vok", {"GO"}, true);
        ReadCaller(vok, "Go");
        machine->TypeKey(0, 0x3B);  // F1: status page 1
        for (int i = 0; i < 1000 && !ScreenShows("Press a anykey"); i++) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string shown = Screen();
        SendCaller(vok, "\r");
        EXPECT_EQ(Wait(vok), 0);
        return shown;
      }
      case Shown::kMissingDirectory: {
        env["RA"] = (dir / "no-such-board").string();
        Child vok = Start("vok", {"GO"}, true);
        EXPECT_EQ(Wait(vok), 6);
        return Screen();
      }
      case Shown::kRa110Log:
        return ConversionLog("ra110", 1493, nullptr);
      case Shown::kQbbs275Log:
        return ConversionLog("qbbs275", 644, "QUICK");
      case Shown::kQbbs276Log:
        return ConversionLog("qbbs276", 702, nullptr);
      case Shown::kSbbs117Log:
        return ConversionLog("sbbs117", 644, "SBBS");
      case Shown::kKeeperStart: {
        Child brux = Start("brux", {}, false);
        EXPECT_EQ(Wait(brux), 0);
        std::string shown = Screen();
        Child reset = Start("vokpc", {"reset"}, false);  // ends the resident keeper
        EXPECT_EQ(Wait(reset), 0);
        return shown;
      }
    }
    return {};
  }
};

TEST_F(OldSpellingTexts, EveryTextStandsAsItWasAlwaysWritten) {
  env["VOK_CLOCK_RATE"] = "10";
  std::map<Shown, std::string> shown;
  for (const OldText& row : kOldTexts) {
    auto seen = shown.find(row.run);
    if (seen == shown.end()) seen = shown.emplace(row.run, Output(row.run)).first;
    EXPECT_NE(seen->second.find(row.text), std::string::npos)
        << "missing: \"" << row.text << "\" in\n"
        << seen->second;
  }
}

}  // namespace
}  // namespace voktest
