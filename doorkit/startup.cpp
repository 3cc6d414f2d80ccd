// The kit's start-up: module defaults, the kit's own switches, the
// environment, the probes and the session's start values; its exit
// procedure.
#include "doorkit/startup.h"

#include "clock.h"
#include "console.h"
#include "doorkit/call_watch.h"
#include "doorkit/caller_output.h"
#include "doorkit/debug_log.h"
#include "doorkit/environment.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "doorkit/text_utils.h"
#include "dos_files.h"
#include "dos_process.h"
#include "exitinfo/convert.h"
#include "interrupts.h"
#include "pc_services.h"
#include "sysop_lines.h"
#include "text_codes.h"

namespace doorkit {

namespace {

constexpr uint16_t kShareRetries = 8;
constexpr uint16_t kShareRetryDelay = 10;
constexpr uint16_t kDebugNoticePause_ms = 2000;
constexpr uint8_t kOutBuffLength = 12;

bool IsPathEnd(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// The machine's home for the program when it names one; else drive and
// path of the program as it was started, with the separator it was given
// (a link to the program leaves its own directory here). A home too long
// for the record is not cut to some other directory: the program's own
// is taken, and the sysop told.
void SetProgramDir() {
  const char* home = ProgramHome();
  size_t home_length = TextLengthOf(home);
  if (home_length > 0 && home_length <= kProgramDirCapacity) {
    Session.ProgramDir.Assign(home, home_length);
    return;
  }
  if (home_length > 0)
    SysopLine("the program's home is too long a path; its own directory is used");
  const char* path = ProgramPath();
  size_t end = 0;
  for (size_t i = 0; path[i]; ++i) {
    if (IsPathEnd(path[i])) end = i + 1;
  }
  Session.ProgramDir.Assign(path, end);
}

bool IsDebugSwitch(const String& arg) {
  return arg == "/debug" || arg == "/DEBUG";
}

bool IsNodeSwitch(const String& arg) {
  return arg.Length() >= 2 && arg.At(0) == '/' && (arg.At(1) == 'n' || arg.At(1) == 'N');
}

void ReadKitSwitches() {
  uint16_t count = ParamCount();
  for (uint16_t i = 1; i <= count; ++i) {
    String arg = ParamStr(i);
    if (IsNodeSwitch(arg)) {
      GetThisNode(i);
    } else if (IsDebugSwitch(arg)) {
      Kit.DebugLog = true;
    }
  }
}

String EnvironmentValue(const char* name) {
  String value;
  if (!GetEnvironmentVariable(name, &value)) value.Clear();
  return value;
}

String ClockText() {
  DosTime t = GetTime();
  return ZeroPadded(t.hour, 2) + ":" + ZeroPadded(t.minute, 2) + ":" + ZeroPadded(t.second, 2);
}

bool SharingInstalled() {
  CpuRegisters regs{};
  regs.ax = kShareCheck;
  CallInterrupt(kMultiplexInterrupt, regs);
  return static_cast<uint8_t>(regs.ax) == kShareInstalled;
}

}  // namespace

void KitModuleDefaults() {
  ForgetBoardLayout();
  Kit.DebugLog = false;
  Session.DropFileDir.Clear();
  Session.BbsName.Clear();
  Session.SysopFullName.Clear();
  Session.NodeNumber = "001";
  SetProgramDir();
}

void KitStartup() {
  // Data files are opened read/write, deny none (kOpenKitMode) throughout.
  Environment.NetwareShell = false;
  Session.NodeNumber = "001";
  ReadKitSwitches();
  GetEnvironment();
  InitVideo();
  DetectEnvironment();
  StartSession();
  WriteDebug("Quendo Unit Initialization Complete");
}

void GetThisNode(uint16_t argument_index) {
  String arg = ParamStr(argument_index);
  arg.Erase(0, 2);
  Text<3> node(arg);
  if (node.Length() == 1) node = "0" + node;
  if (node.Length() == 2) node = "0" + node;
  Session.NodeNumber = node;
  WriteDebug("GetThisNode = " + Session.NodeNumber);
}

void GetEnvironment() {
  if (UpperCaseText(EnvironmentValue("QN_DEBUG")) == "ON") Kit.DebugLog = true;
  WriteDebug("GetEnvironment Begin");

  Text<kOutBuffLength> out_buff(EnvironmentValue("OUTBUFF"));
  Kit.OutputBuffered = UpperCaseText(out_buff) == "ON";

  Session.SemaphoreDir = EnvironmentValue("RASEM");
  Session.SemaphoreDir = CheckDirectory(Session.SemaphoreDir);
  if (Session.SemaphoreDir == "\\") Session.SemaphoreDir.Clear();
  WriteDebug("GetEnvironment End");
}

void StartSession() {
  WriteDebug("InitQuendo Begin");
  ForgetBoardLayout();
  Session.DropFileDir.Clear();
  Session.StatusText.Clear();
  Session.TimeLeft = 5;
  Session.AnsiGraphics = 0;
  Session.LocalMode = true;
  Kit.StatusLineOn = false;
  Kit.ReadExitInfo = true;
  Session.CommPort = 0;
  Kit.SnoopOn = true;
  ResetCallerOutput();
  ResetCallWatch();
  ResetStatusLine();

  Session.StartDate = DebugDateText();
  Session.StartTime = ClockText();

  ResetHooks();
  SetConverterLog(WriteConverterDebug);  // the converter's lines into the debug log
  if (ExitProc != DoorExit) {            // registered once, however often this runs
    Hooks.BeforeKit = ExitProc;
    ExitProc = DoorExit;
  }

  Kit.ShareLoaded = false;
  if (GetDosVersion().major > 2) {
    Kit.ShareLoaded = SharingInstalled() || Environment.NetwareShell;
    if (Kit.ShareLoaded) DosSetSharingRetry(kShareRetries, kShareRetryDelay);
  }

  if (Kit.DebugLog) {
    WriteLocalLine(Color{kBlack, kBrightWhite, 0},
                   "Debugging Log enabled - DEBUG" + Session.NodeNumber + ".QND");
    ConsoleDelay(kDebugNoticePause_ms);
  }
  WriteDebug("InitQuendo End");
}

void DoNothing() {}

void ResetHooks() {
  Hooks.OnKitExit = DoNothing;
  Hooks.OnMinute = DoNothing;
  Hooks.OnFiveSeconds = DoNothing;
  Hooks.OnTimeWarning = DoNothing;
  Hooks.OnIdle = ReleaseTimeSlice;
}

void ResetKitRecords() {
  ResetSessionRecords();
  ResetHooks();
  ResetEnvironment();
  ResetLocalAnsi();
  ResetCallerOutput();
  ResetCallWatch();
  ResetStatusLine();
}

void KitOpen(const KitOptions& options) {
  ConsoleStart();
  KitModuleDefaults();
  ResetLocalAnsi();
  KitStartup();
  if (options.OnKitExit) Hooks.OnKitExit = options.OnKitExit;
}

void KitClose(uint8_t exit_code) {
  Halt(exit_code);
}

void DoorExit() {
  ExitProc = Hooks.BeforeKit;
  ConsoleSetBackground(kBlack);
  ConsoleSetForeground(kLightGrey);
  if (Hooks.OnKitExit) Hooks.OnKitExit();
}

}  // namespace doorkit
