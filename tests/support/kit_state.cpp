/*
 * Builds the fixture in layers: the machine first, then the kit's global state, then what a door
 * or the player needs on top. The order matters, since each later step overwrites values an
 * earlier one set. The two readers at the end only look at what the FOSSIL double has gathered
 * since its record was last cleared.
 */
#include "support/kit_state.h"

#include <stdlib.h>

#include "console.h"
#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "doorkit/local_ansi.h"
#include "fossil/fossil_double.h"
#include "machine.h"
#include "player/player_state.h"
#include "runtime.h"
#include "test_controls.h"

using namespace doorkit;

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
  ResetKitRecords();
  ResetConverter();
  SetConverterLog(WriteConverterDebug);
  ExitProc = nullptr;
  // A remote caller with an hour left on node 001.
  Session.TimeLeft = 60;
  Session.NodeNumber = "001";
  Session.LocalMode = false;
}

void StartKitAsDoor() {
  StartTestMachine(kTestDate, kTestTime);
  ResetKitState();
  KitModuleDefaults();
  InitVideo();
  StartSession();
  ResetLocalAnsi();
  // Set again after the start-up calls, so the test begins from these values whatever those calls
  // stored.
  Session.LocalMode = false;
  Session.TimeLeft = 60;
  DosTime now = GetTime();
  // Minute of the day: 14:05 gives 14 * 60 + 5 = 845.
  CallWatch.LastMinute = static_cast<uint16_t>(now.hour * 60 + now.minute);
  // Five-second slot within the hour, 0 to 719: 5 min 9 s is 309 s, slot 61.
  CallWatch.LastFiveSeconds = static_cast<uint16_t>((now.minute * 60 + now.second) / 5);
  ConsoleGotoXY(1, 1);
  // Comes last, so calls made during start-up do not count as the test's own.
  FossilDoubleClearRecord();
}

void StartPlayerMachine() {
  StartTestMachine(DosDate{2026, 12, 22, 2}, DosTime{10, 0, 0, 0});
  ResetKitState();
  Session.AnsiGraphics = 1;
  ResetPlayerState();
}

void ResetPlayerState() {
  ResetPlayer();
}

std::string SentToCaller() {
  // The explicit length keeps zero bytes in the output.
  return std::string(reinterpret_cast<const char*>(FossilDoubleSent()), FossilDoubleSentCount());
}

std::vector<uint16_t> BlockWritesOffered() {
  std::vector<uint16_t> offered;
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) {
    // CX is read from the recorded call's registers: the count asked for, in call order.
    if (FossilDoubleCall(i).regs.ah == kFossilWriteBlock)
      offered.push_back(FossilDoubleCall(i).regs.cx);
  }
  return offered;
}

}  // namespace support
