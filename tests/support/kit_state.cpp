#include "support/kit_state.h"

#include <stdlib.h>

#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/direct_video.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/status_line.h"
#include "fossil/fossil_double.h"
#include "machine.h"
#include "player/player_state.h"
#include "runtime.h"
#include "test_controls.h"

namespace support {

void StartTestMachine(DosDate date, DosTime time) {
  setenv("VOK_LOCAL", "off", 1);
  HostSetProbes("vga");
  HostUseAnonymousImage();
  HostClockManual(date, time);
  ConsoleStart();
  FossilDoubleInstall();
  FossilDoubleOnCall(nullptr);
  FossilDoubleClearRecord();
}

void ResetKitState() {
  Session = DoorSession{};
  Session.TimeLeft = 60;
  Session.NodeNumber = "001";
  Session.LocalMode = false;
  Kit = KitSwitches{};
  Hooks = KitHooks{};
  Hooks.OnKitExit = DoNothing;
  Hooks.OnIdle = ReleaseTimeSlice;
  Hooks.OnMinute = DoNothing;
  Hooks.OnFiveSeconds = DoNothing;
  Hooks.OnTimeWarning = DoNothing;
  VideoBuffer = {kColorTextSegment, 0};
  CgaSnow = false;
  AnsiReset();
  ExitProc = nullptr;
  CallerOutputInit();
  KeyInputInit();
  StatusLineInit();
}

void StartKitAsDoor() {
  StartTestMachine(kTestDate, kTestTime);
  ResetKitState();
  KitModuleDefaults();
  InitVideo();
  InitQuendo();
  AnsiFore = AnsiBack = 0;
  AnsiSavedCol = AnsiSavedRow = 0;
  Session.LocalMode = false;
  Session.TimeLeft = 60;
  DosTime now = GetTime();
  LastMinute = static_cast<uint16_t>(now.hour * 60 + now.minute);
  LastFiveSeconds = static_cast<uint16_t>((now.minute * 60 + now.second) / 5);
  ConsoleGotoXY(1, 1);
  FossilDoubleClearRecord();
}

void StartPlayerMachine() {
  StartTestMachine(DosDate{2026, 12, 22, 2}, DosTime{10, 0, 0, 0});
  ResetKitState();
  Session.AnsiGraphics = 1;
  ResetPlayerState();
}

void ResetPlayerState() {
  ResetPlayerFlags();
  PromptFile = PromptReader{};
  Back = 0;
  Fore = 7;
  Blink = 0;
  TextBuffer.Clear();
}

std::string SentToCaller() {
  return std::string(reinterpret_cast<const char*>(FossilDoubleSent()), FossilDoubleSentCount());
}

std::vector<uint16_t> BlockWritesOffered() {
  std::vector<uint16_t> offered;
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) {
    if (FossilDoubleCall(i).regs.ah == kFossilWriteBlock)
      offered.push_back(FossilDoubleCall(i).regs.cx);
  }
  return offered;
}

}  // namespace support
