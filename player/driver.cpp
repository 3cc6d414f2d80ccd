// vok's driver: run modes and help screen, the door-mode set-up, the
// passes over prompt files, the bottom line and the end steps.
#include "player/driver.h"

#include "console.h"
#include "doorkit/door.h"
#include "dos_process.h"
#include "keeper/door_link.h"
#include "player/animation.h"
#include "player/player_state.h"
#include "player/prompt_selection.h"
#include "sysop_lines.h"
#include "text_codes.h"

using namespace doorkit;

namespace {

constexpr uint16_t kStepPause_ms = 25;
constexpr uint8_t kBottomRow = 25;
constexpr char kFullBlock = '\xDB';

// The exit hook of a door run: converts EXITINFO.BBS back, exactly once,
// whichever way the program ends.
void RestoreExitInfoOnce() {
  if (Player.RecordRestored) return;
  Player.RecordRestored = true;
  RestoreExitInfo();
}

bool ParameterIs(uint16_t position, const char* text) {
  return Parameter(position) == text;
}

void WriteRepeated(char c, uint8_t count) {
  while (count--) ConsoleWriteChar(c);
}

// The help screen as vok has always written it.
// Kept: its old spellings (tests/vok/old_spelling_texts_test.cpp holds
// every such text).
void WriteHelpScreen() {
  static const char* const kLines[] = {
      "thanks 4 trying VOK v2.0",
      "nou with y/n/= suport",
      "",
      "parameters are",
      "/L if You want to test without the set \"ra\" envirement",
      "/R  <Vokfiles path>  random select a .VOK file in that dir",
      "<Vokfilename> yust show that vok file",
      "/! as last parameter wil put enough enters in the keyboard buffer",
      "   that it will work with the real enther prompt in the ra language",
      "   file (nummer 258) so this is advized couse ra fluches some buffers",
      "/# <filename> this will show a ansi / ascII file on the local screen",
      "              specialy 4 the screen blanker of ra ",
      "/M <Vokfiles path> this will randomly load a .VYK amd nou you must",
      "                   press Enter,Y,J,N,=,TAB,ctrl-backspace,ctrl-enter",
      "",
      "",
      "",
      "A production of the Vok door crew, made for sysops who like moving prompts",
      "Written by its author, who begs your pardon for his English",
      "",
      "",
      "Thanks to our five testers: Quill, Brasswire, Nightjar, Tumbleweed and Moss",
      "Yo Dudes 20 thumbes up for supporting me !!",
  };
  for (const char* line : kLines) ConsoleWriteLine(line);
}

void DrawBottomLine() {
  ConsoleSetBackground(kRed);
  ConsoleSetForeground(kBlack);
  ConsoleGotoXY(1, kBottomRow);
  // With the keeper resident, 79 blanks stop one column short of the edge, so row 25 stays where
  // it is and nothing scrolls.
  if (KeeperResident()) {
    WriteRepeated(' ', 79);
  } else {
    // Kept: the 80th block wraps past the end of row 25 and the screen
    // scrolls (tests/vok/local_mode_test.cpp,
    // LocalMode.CtrlBackspaceStartsANewPassWithoutASecondBottomLine).
    WriteRepeated(kFullBlock, 80);
  }
  ConsoleSetForeground(kBrightWhite);
  ConsoleSetBackground(kRed);
  ConsoleGotoXY(1, kBottomRow);
  ConsoleWriteText("Vok v2 by Tarn-V   Name: ");
  ConsoleWrite(Session.UserFullName.CStr(), Session.UserFullName.Length());
  ConsoleWriteChar(' ');
  // The label fills columns 1 to 25 and the name starts at 26. A name of up to 32 characters keeps
  // a blank before column 59; what a longer one puts from there on is overwritten.
  ConsoleGotoXY(59, kBottomRow);
  ConsoleWriteText("op: ");
  ConsoleWrite(Session.BaudText.CStr(), Session.BaudText.Length());
}

void LocalModeSetUp() {
  Session.UserFullName = "Mister Unknown";
  Session.BaudText = "Local";
  Session.LocalMode = true;
}

void DoorModeSetUp() {
  Session.NodeNumber = "001";
  Session.StatusText = "Press a anykey";  // Kept: old spelling (old_spelling_texts_test.cpp)
  Kit.ReadExitInfo = false;
  String ra;
  GetEnvironmentVariable("RA", &ra);
  GetDorinfo(ra);
  ConvertExitInfo(Session.DropFileDir);
  Hooks.OnKitExit = RestoreExitInfoOnce;
  if (!Session.LocalMode && !OpenCallerLine()) {
    ConsoleWriteChar('\a');
    ConsoleWriteLine("Fossil not installed");
    SysopLine("Fossil not installed");
    KitClose(kExitNormal);
  }
  KeeperPostDoorRunning();
}

void RunTypeDisplays() {
  String comspec;
  bool have_interpreter = GetEnvironmentVariable("COMSPEC", &comspec) && !comspec.Empty();
  for (uint16_t i = 1; i <= kParameterPositions; i++) {
    if (!ParameterIs(i, "/#") || !have_interpreter) continue;
    String tail = String("/c type ") + Parameter(i + 1);
    uint8_t child_exit_code = 0;
    DosExec(comspec.CStr(), tail.CStr(), &child_exit_code);  // a failure is ignored
  }
}

// Runs one pass over a prompt file; true when another pass follows (the
// caller asked for a new prompt), false when it ended with an answer (or
// "/R" found no file).
bool PlayOnePass() {
  ConsoleDelay(kStepPause_ms);
  if (Player.NewPrompt) PromptClose(Player.PromptFile);
  SetColor(Color{kBlack, kBrightWhite, 0});
  Kit.StatusLineOn = false;
  Player.TextColor = Color{kBlack, kLightGrey, 0};
  if (!ChoosePromptFile()) return false;
  for (uint16_t i = 1; i <= kParameterPositions; i++) {
    if (ParameterIs(i, "/!")) Player.StuffEnters = true;
  }
  Player.TextBuffer.Clear();
  if (!Player.BottomLineDrawn) {
    RunTypeDisplays();
    DrawBottomLine();
    Player.BottomLineDrawn = true;
  }
  Play();
  return Player.NewPrompt;
}

void EndSteps() {
  PromptClose(Player.PromptFile);
  if (Player.YesNoPrompt) {
    PlaceCursor(Player.FrameRow, 1);
    Write(Color{kBlack, kLightGrey, 0}, Spaces(78));
    PlaceCursor(Player.FrameRow - 3, 79);
  }
  KeeperPostDoorEnded();
  KitClose(kExitNormal);
}

}  // namespace

void RunDoor() {
  ConsoleDelay(kStepPause_ms);
  ResetPlayerFlags();
  if (ParamCount() == 0) {
    WriteHelpScreen();
    KitClose(kExitNormal);
  }
  ConsoleSetForeground(kBrightWhite);
  ConsoleSetBackground(kBlack);
  if (ParameterIs(1, "/L") || ParameterIs(1, "/l")) {
    LocalModeSetUp();
  } else {
    DoorModeSetUp();
  }
  while (PlayOnePass()) {
  }
  EndSteps();
}
