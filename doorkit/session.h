// The door session record (everything the kit knows about the call), the
// kit's switches and the hooks a door sets. One instance each, process-wide.
#pragma once

#include <stdint.h>

#include "path_limits.h"
#include "runtime.h"

namespace doorkit {

using Hook = void (*)();

struct SessionRecord {
  Text<35> UserFullName;
  Text<255> UserLocation;
  uint16_t SecurityLevel;
  int16_t TimeLeft;      // minutes
  uint8_t AnsiGraphics;  // 1: the caller gets ANSI colour codes
  Text<35> BaudText;
  uint8_t CommPort;  // FOSSIL port, 0 = COM1
  bool LocalMode;
  Text<8> FlagsA, FlagsB, FlagsC, FlagsD;
  Text<255> BbsName;
  Text<35> SysopFullName;
  Text<3> NodeNumber;
  Text<kProgramDirCapacity> ProgramDir;
  Text<kDropFileDirCapacity> DropFileDir;
  Text<kSemaphoreDirCapacity> SemaphoreDir;
  Text<20> StartDate;
  Text<10> StartTime;
  Text<20> StatusText;
};

struct SwitchRecord {
  bool DebugLog;
  bool OutputBuffered;
  bool ReadExitInfo;
  bool StatusLineOn;
  bool ShareLoaded;
  // The caller's output is echoed on the local screen (the sysop's Alt-D).
  bool SnoopOn = true;
};

struct HookRecord {
  Hook OnKitExit;
  Hook OnIdle;
  Hook OnMinute;
  Hook OnFiveSeconds;
  Hook OnTimeWarning;
  // The exit procedure the kit's own took the place of (run after it).
  ExitProcedure BeforeKit;
};

extern SessionRecord Session;
extern SwitchRecord Kit;
extern HookRecord Hooks;

// The three records as at the program's start: zeroed, the local echo on
// (the kit's start-up gives them their values).
void ResetSessionRecords();

// Gives the processor away: the idle hook, or the platform's idle wait
// when no hook is set.
void KitIdle();

}  // namespace doorkit
