// Start-up of the kit: switches, environment, log lines in their order,
// the session's start values and the exit procedure.
#include <stdio.h>
#include <sys/stat.h>

#include "doorkit/debug_log.h"
#include "doorkit/door.h"
#include "startup_fixture.h"

using namespace doorkit;

namespace {

// Starts the kit in-process with chosen parameters, variables and probes, and checks the records,
// the log, the screen and the exit chain that result. Most tests call Start() from the fixture;
// one calls StartSession() alone to see what it resets, and some call DoorExit() or Halt() to
// follow the exit procedures. Stops are run as death tests: the child process reports on stderr,
// while its log files remain for the parent to read. Since the manual clock moves only when
// something waits or advances it, exact time stamps show where the start-up pauses.
TEST_F(StartupTest, NoArgumentsAndNoEnvironmentGiveTheStartValues) {
  Start({});
  EXPECT_EQ(Session.NodeNumber, "001");
  EXPECT_FALSE(Kit.DebugLog);
  EXPECT_FALSE(Kit.OutputBuffered);
  EXPECT_TRUE(Kit.ReadExitInfo);
  EXPECT_FALSE(Kit.StatusLineOn);
  EXPECT_FALSE(Kit.ShareLoaded);
  EXPECT_EQ(Session.SemaphoreDir, "");
  EXPECT_EQ(Session.DropFileDir, "");
  EXPECT_EQ(Session.TimeLeft, 5);
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_EQ(Session.AnsiGraphics, 0);
  EXPECT_EQ(Session.CommPort, 0);
  EXPECT_EQ(Session.StartDate, "07-27-94");
  EXPECT_EQ(Session.StartTime, "14:05:09");
  EXPECT_EQ(std::string(Session.ProgramDir.CStr()), dir_ + "/");
  EXPECT_TRUE(Kit.SnoopOn);
  EXPECT_EQ(CallerOutput.Current.Fore, 15);
  EXPECT_EQ(Hooks.OnIdle, ReleaseTimeSlice);
  EXPECT_EQ(Hooks.OnKitExit, DoNothing);
  EXPECT_EQ(ExitProc, DoorExit);
  EXPECT_TRUE(FilesInDir().empty());
  EXPECT_EQ(Pc().Row(1), Blanks(80));
}

TEST_F(StartupTest, DebugSwitchLogsEveryStepInOrder) {
  Start({"PROMPT", "/debug"});
  const std::string t0 = "14:05:09.33";
  const std::string t1 = "14:05:11.33";  // after the two-second notice
  // Whole lines are compared, stamps included. The two-second pause falls between "InitQuendo
  // Begin" and "InitQuendo End", so twelve lines carry the first time and two the second.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       KitLine(t0, "GetEnvironment Begin"),
                       KitLine(t0, "GetEnvironment End"),
                       KitLine(t0, "InitVideo Begin"),
                       KitLine(t0, "Get_Video_Mode Begin"),
                       KitLine(t0, "Get_Video_Mode End - 3"),
                       KitLine(t0, "EGAVGASystem Begin"),
                       KitLine(t0, "VGA Detected"),
                       KitLine(t0, "Color Video Detected"),
                       KitLine(t0, "InitVideo End"),
                       KitLine(t0, "Detected DOS V6.22"),
                       KitLine(t0, "Checking For DesqView"),
                       KitLine(t0, "InitQuendo Begin"),
                       KitLine(t1, "InitQuendo End"),
                       KitLine(t1, "Quendo Unit Initialization Complete"),
                   }));
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"DEBUG001.QND"}));
  // The sysop is told, bright white on black, on the local screen only.
  EXPECT_EQ(Pc().Row(1), RowStarting("Debugging Log enabled - DEBUG001.QND"));
  // Low four bits 15 for bright white, high four bits 0 for black.
  EXPECT_EQ(Pc().AttrAt(1, 1), 0x0F);
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
}

TEST_F(StartupTest, NodeBeforeOrAfterTheDebugSwitch) {
  // Parameters are taken from left to right. With the log already on, the node switch writes its
  // own line, and that line already goes to the file of node 007.
  Start({"/debug", "/N7"});
  std::vector<std::string> log = Log("DEBUG007.QND");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], KitLine("14:05:09.33", "GetThisNode = 007"));
  EXPECT_EQ(log[1], KitLine("14:05:09.33", "GetEnvironment Begin"));
  EXPECT_EQ(log.back(), KitLine("14:05:11.33", "Quendo Unit Initialization Complete"));
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"DEBUG007.QND"}));
  EXPECT_EQ(Pc().Row(1), RowStarting("Debugging Log enabled - DEBUG007.QND"));

  // Without the removal the first line read below could still be the one from the first start.
  std::filesystem::remove(dir_ + "/DEBUG007.QND");
  Start({"/N7", "/debug"});
  log = Log("DEBUG007.QND");
  ASSERT_FALSE(log.empty());
  // In this order the log was still off when the node was read, so there is no GetThisNode line.
  // The stamp is two seconds on because the first start's notice moved the clock.
  EXPECT_EQ(log[0], KitLine("14:05:11.33", "GetEnvironment Begin"));
}

// At most three characters after /N are kept and shorter ones are filled with zeros on the left:
// "5" gives "005", "1234" gives "123", "AB" gives "0AB". Nothing after /N gives an empty node, and
// the last of several switches wins. The "N5" row follows one that ended with "009", so its "001"
// also shows that each start puts the default back.
TEST_F(StartupTest, NodeSwitchForms) {
  struct {
    std::vector<std::string> params;
    const char* node;
  } cases[] = {
      {{"/N5"}, "005"}, {{"/N12"}, "012"},        {{"/N1234"}, "123"}, {{"/n3"}, "003"},
      {{"/N"}, ""},     {{"/N1", "/N22"}, "022"}, {{"/NAB"}, "0AB"},   {{"x", "/N9", "y"}, "009"},
      {{"N5"}, "001"},  {{"/debug5"}, "001"},
  };
  for (const auto& c : cases) {
    Start(c.params);
    EXPECT_EQ(Session.NodeNumber, c.node) << c.params[0];
    EXPECT_FALSE(Kit.DebugLog);
  }
}

TEST_F(StartupTest, OnlyTheTwoSpellingsOfTheDebugSwitch) {
  // Mixed case, a missing slash and a trailing blank all leave the log off.
  for (const char* param : {"/Debug", "/DEBUg", "debug", "/debug "}) {
    Start({param});
    EXPECT_FALSE(Kit.DebugLog) << param;
  }
  EXPECT_TRUE(FilesInDir().empty());
  Start({"/DEBUG"});
  EXPECT_TRUE(Kit.DebugLog);
  EXPECT_TRUE(Exists("DEBUG001.QND"));
}

// Upper and lower case count as equal, but blanks are not trimmed and a longer word such as "ONE"
// does not match.
TEST_F(StartupTest, QnDebugInAnyCaseTurnsTheLogOn) {
  struct {
    const char* value;
    bool on;
  } cases[] = {{"on", true},   {"On", true}, {"ON", true},   {"oN", true},
               {"ONE", false}, {"", false},  {" ON", false}, {"OFF", false}};
  for (const auto& c : cases) {
    setenv("QN_DEBUG", c.value, 1);
    Start({});
    EXPECT_EQ(Kit.DebugLog, c.on) << "QN_DEBUG=" << c.value;
    EXPECT_EQ(Exists("DEBUG001.QND"), c.on) << "QN_DEBUG=" << c.value;
    // A log left by an "on" row would make the file check of the next "off" row fail.
    std::filesystem::remove(dir_ + "/DEBUG001.QND");
  }
}

TEST_F(StartupTest, OutBuffMustBeOnExactly) {
  struct {
    const char* value;
    bool buffered;
  } cases[] = {{"ON", true},   {"on", true},   {" ON", false},
               {"ON ", false}, {"ONE", false}, {"", false}};
  for (const auto& c : cases) {
    setenv("OUTBUFF", c.value, 1);
    Start({});
    EXPECT_EQ(Kit.OutputBuffered, c.buffered) << "OUTBUFF=" << c.value;
  }
  unsetenv("OUTBUFF");
  // Set by hand so that the start has to clear it: a missing variable means off, not "leave as it
  // was".
  Kit.OutputBuffered = true;
  Start({});
  EXPECT_FALSE(Kit.OutputBuffered);
}

TEST_F(StartupTest, SemaphoreDirectoryForms) {
  // The directory is lower case on disk while the table asks for C:\RA\SEM. With DOSDRIVE_C
  // pointing at dir_, the DOS spelling must still find it, or the start would stop with code 6.
  std::filesystem::create_directories(dir_ + "/ra/sem");
  setenv("DOSDRIVE_C", dir_.c_str(), 1);
  struct {
    std::string rasem;
    std::string want;
  } cases[] = {
      {"C:\\RA\\SEM\\", "C:\\RA\\SEM\\"},
      {"C:\\RA\\SEM", "C:\\RA\\SEM\\"},
      {dir_ + "/ra/sem/", dir_ + "/ra/sem\\"},
      {dir_ + "/ra/sem", dir_ + "/ra/sem\\"},
      {"\\", ""},
      {"/", ""},
      {"C:\\", "C:\\"},
  };
  // Looking for the directory must not leave the process in another one, so the working directory
  // is compared after every start.
  std::string cwd = std::filesystem::current_path();
  for (const auto& c : cases) {
    setenv("RASEM", c.rasem.c_str(), 1);
    Start({});
    // The result ends in a backslash, which is added if absent and takes the place of a final
    // slash. A lone separator gives an empty directory, while the root "C:\" stays as it is.
    EXPECT_EQ(std::string(Session.SemaphoreDir.CStr()), c.want) << "RASEM=" << c.rasem;
    EXPECT_EQ(std::string(std::filesystem::current_path()), cwd) << "RASEM=" << c.rasem;
  }
}

// What a stop looked like: the two message rows, their colours, the clock.
void ReportScreenAtExit() {
  DosTime t = GetTime();
  // Rows come back 80 columns wide, so the trailing blanks are cut for the message. A blank row
  // prints as empty: the search then returns npos, and npos + 1 wraps to 0.
  std::string row1 = Pc().Row(1), row2 = Pc().Row(2);
  fprintf(stderr, "[%s] %02X [%s] %02X at %02d:%02d:%02d\n",
          row1.substr(0, row1.find_last_not_of(' ') + 1).c_str(), Pc().AttrAt(1, 1),
          row2.substr(0, row2.find_last_not_of(' ') + 1).c_str(), Pc().AttrAt(2, 1), t.hour,
          t.minute, t.second);
}

TEST_F(StartupTest, MissingSemaphoreDirectoryStopsWithCode6AfterTheMessage) {
  std::string missing = dir_ + "/nosem";
  setenv("RASEM", (missing + "/").c_str(), 1);
  // Installed before the start, because the stop happens in the middle of it and the screen must
  // be reported from the exit chain.
  ExitProc = ReportScreenAtExit;
  // Message in bright white, the path in light green, two seconds, and two
  // more with the log on.
  EXPECT_EXIT(Start({"/debug"}), ::testing::ExitedWithCode(6),
              "\\[A Directory Change error has occured trying to locate\\] 0F \\[" +
                  Literally(missing) + "\\] 0A at 14:05:13");
  std::vector<std::string> log = Log();
  // Just two lines and no "GetEnvironment End": the stop comes while the environment is being
  // read, before the video is probed.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], KitLine("14:05:09.33", "GetEnvironment Begin"));
  EXPECT_EQ(log[1], KitLine("14:05:11.33", "Error Locating : " + missing));

  ExitProc = ReportScreenAtExit;
  // The first stop moved the clock only in its child process, so this one begins at 14:05:09
  // again. With the log off there is a single two-second wait, hence 14:05:11.
  EXPECT_EXIT(Start({}), ::testing::ExitedWithCode(6), "0A at 14:05:11");
}

// Expected flags for one probe list. The two are separate because SHARE alone sets the first,
// while a NetWare shell sets both.
struct ShareCase {
  const char* probes;
  bool share_loaded;
  bool netware;
};

// SHARE counts under DOS 3.30 but not under 2.11, so the version is part of the decision and the
// probe alone is not enough.
TEST_F(StartupTest, SharingSupportFromShareOrANetwareShell) {
  const ShareCase cases[] = {
      {"vga", false, false},
      {"vga,share", true, false},
      {"vga,netware", true, true},
      {"vga,dos=2.11,share", false, false},
      {"vga,dos=3.30,share", true, false},
  };
  for (const auto& c : cases) {
    HostSetProbes(c.probes);
    Start({});
    EXPECT_EQ(Kit.ShareLoaded, c.share_loaded) << c.probes;
    EXPECT_EQ(Environment.NetwareShell, c.netware) << c.probes;
  }
}

TEST_F(StartupTest, InitQuendoPutsBackWhatTheRunChanged) {
  Start({});
  // Every field gets a value other than its start value, so one that is not reset shows up below.
  Session.TimeLeft = 99;
  Session.LocalMode = false;
  Session.AnsiGraphics = 1;
  Session.CommPort = 2;
  Session.DropFileDir = "C:\\RA\\";
  Session.StatusText = "Press a anykey";
  Converter.Layout = BoardLayout::kQbbs276;
  Converter.Ra200Seen = true;
  Kit.ReadExitInfo = false;
  Kit.StatusLineOn = true;
  Kit.SnoopOn = false;
  CallerOutput.Current.Back = 3;
  CallWatch.InactivityLeft = 1;
  // One minute in milliseconds. It takes the clock from 14:05:09 to 14:06:09, and the start time
  // checked at the end must be the new one.
  HostClockAdvance(60000);
  // Called directly and not through Start(), so the values below are put back by the session start
  // itself and not by the module defaults.
  StartSession();
  EXPECT_EQ(Session.TimeLeft, 5);
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_EQ(Session.AnsiGraphics, 0);
  EXPECT_EQ(Session.CommPort, 0);
  EXPECT_EQ(Session.DropFileDir, "");
  EXPECT_EQ(Session.StatusText, "");
  EXPECT_EQ(Converter.Layout, BoardLayout::kNone);
  EXPECT_FALSE(Converter.Ra200Seen);
  EXPECT_TRUE(Kit.ReadExitInfo);
  EXPECT_FALSE(Kit.StatusLineOn);
  EXPECT_TRUE(Kit.SnoopOn);
  EXPECT_EQ(CallerOutput.Current.Back, 0);
  EXPECT_EQ(CallWatch.InactivityLeft, 5);
  EXPECT_EQ(Session.StartTime, "14:06:09");
}

int kit_exit_calls;
void CountKitExit() {
  ++kit_exit_calls;
}
bool earlier_ran;
void EarlierExitProcedure() {
  earlier_ran = true;
}

TEST_F(StartupTest, DoorExitRestoresTheColourRunsTheHookAndPassesOn) {
  // Set before the start, which puts DoorExit in front and has to remember this procedure as the
  // next in the chain.
  ExitProc = EarlierExitProcedure;
  Start({});
  ASSERT_EQ(ExitProc, DoorExit);
  Hooks.OnKitExit = CountKitExit;
  kit_exit_calls = 0;
  earlier_ran = false;
  // Any colour but the expected 0x07 will do; it proves that DoorExit sets the attribute.
  ConsoleSetAttribute(0x1E);
  // Halt's chain: each procedure is taken off before it runs.
  ExitProc = nullptr;
  DoorExit();
  EXPECT_EQ(ConsoleAttribute(), 0x07);
  EXPECT_EQ(kit_exit_calls, 1);
  // DoorExit puts the earlier procedure back into ExitProc but does not call it. Running it is
  // left to the exit chain, which is why earlier_ran stays false.
  EXPECT_EQ(ExitProc, EarlierExitProcedure);
  EXPECT_FALSE(earlier_ran);
  // The start leaves the session in local mode, and ending it there must not reach the driver.
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
}

void AnnounceKitExit() {
  // Prints the attribute at the moment the hook runs, which tells whether the colour was restored
  // before the hook or after it.
  fprintf(stderr, "OnKitExit with attribute %02X\n", ConsoleAttribute());
}
void AnnounceEarlier() {
  fprintf(stderr, "then the earlier one\n");
}

TEST_F(StartupTest, EveryStopRunsDoorExitBeforeTheEarlierProcedures) {
  ExitProc = AnnounceEarlier;
  Start({});
  Hooks.OnKitExit = AnnounceKitExit;
  // The hook must report 07 and not this 4F, so the colour is restored first. The expected text
  // also fixes the order: hook, then earlier procedure.
  ConsoleSetAttribute(0x4F);
  EXPECT_EXIT(Halt(4), ::testing::ExitedWithCode(4),
              "OnKitExit with attribute 07\nthen the earlier one");
}

TEST_F(StartupTest, StartingTwiceRegistersTheExitProcedureOnce) {
  ExitProc = AnnounceEarlier;
  Start({});
  // At this second start ExitProc is already DoorExit. Saving it as the earlier procedure would
  // make DoorExit its own successor and lose AnnounceEarlier.
  Start({});
  Hooks.OnKitExit = AnnounceKitExit;
  // A chain that looped back into DoorExit would never end.
  EXPECT_EXIT(Halt(0), ::testing::ExitedWithCode(0),
              "OnKitExit with attribute 07\nthen the earlier one");
}

}  // namespace

// VOK_HOME names the door's own directory (the debug log's): absolute, or
// relative to where the door starts, and never cut to another directory.
TEST_F(StartupTest, HomeNamedByTheMachineHoldsTheDebugLog) {
  std::filesystem::create_directories(dir_ + "/home");
  std::string cwd = std::filesystem::current_path();
  const struct {
    const char* name;
    std::string home;
    std::string program_dir;
  } cases[] = {
      {"absolute", dir_ + "/home", dir_ + "/home/"},
      {"with its separator", dir_ + "/home/", dir_ + "/home/"},
      {"relative", "home", dir_ + "/home/"},
      {"empty", "", dir_ + "/"},
      {"too long", dir_ + "/" + std::string(300, 'h'), dir_ + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The relative row "home" is resolved against the working directory, so the process has to
    // stand in dir_ while the kit starts.
    std::filesystem::current_path(dir_);
    setenv("VOK_HOME", c.home.c_str(), 1);
    // Clears the directory found for the row before, which could otherwise pass as this row's
    // result.
    Session = SessionRecord{};
    Start({"PROMPT", "/debug"});
    // Put back before the checks, so neither a failed check nor the removal of the temporary
    // directory leaves the process inside it.
    std::filesystem::current_path(cwd);
    // An empty value and one of more than 300 characters both fall back to the directory of the
    // program itself.
    EXPECT_EQ(std::string(Session.ProgramDir.CStr()), c.program_dir);
    EXPECT_FALSE(CrLfLines(ReadFile(c.program_dir + "DEBUG001.QND")).empty());
    // Several rows share a directory, so a log left here could satisfy the check of a later row.
    std::filesystem::remove(c.program_dir + "DEBUG001.QND");
  }
}
