// Environment, command line, program path, and running a child program
// whose output reaches the image's screen through the ANSI driver.
#include "dos_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "console.h"
#include "dos_fixture.h"
#include "host_tools.h"
#include "screen_probe.h"
#include "test_controls.h"

namespace {

TEST(EnvironmentTest, NamesMatchWithoutRegardToCase) {
  setenv("VokTest_ComSpec", "/bin/sh", 1);
  setenv("VOKTEST_EMPTY", "", 1);
  String value;
  for (const char* name : {"VokTest_ComSpec", "VOKTEST_COMSPEC", "voktest_comspec"}) {
    ASSERT_TRUE(GetEnvironmentVariable(name, &value)) << name;
    EXPECT_EQ(std::string(value.CStr()), "/bin/sh") << name;
  }
  EXPECT_TRUE(GetEnvironmentVariable("voktest_empty", &value));
  EXPECT_TRUE(value.Empty());
  value = "stale";
  EXPECT_FALSE(GetEnvironmentVariable("VOKTEST_NOT_SET", &value));
  EXPECT_TRUE(value.Empty());
  EXPECT_FALSE(GetEnvironmentVariable("VOKTEST_COMSPE", &value));  // a prefix is not the name
  unsetenv("VokTest_ComSpec");
  unsetenv("VOKTEST_EMPTY");
}

TEST(CommandLineTest, ParametersAsReceivedAndEmptyBeyondTheCount) {
  const char* argv[] = {"/doors/vok/vok", "/L", "PROMPT", "/#", "C:\\ANSI\\LOGO.ANS"};
  HostSetCommandLine(5, argv);
  EXPECT_EQ(ParamCount(), 4);
  EXPECT_EQ(std::string(ParamStr(0).CStr()), "/doors/vok/vok");
  EXPECT_EQ(std::string(ParamStr(2).CStr()), "PROMPT");
  EXPECT_EQ(std::string(ParamStr(4).CStr()), "C:\\ANSI\\LOGO.ANS");
  EXPECT_TRUE(ParamStr(5).Empty());
  EXPECT_TRUE(ParamStr(15).Empty());
  std::string long_arg(300, 'a');
  const char* long_argv[] = {"/x/vok", long_arg.c_str()};
  HostSetCommandLine(2, long_argv);
  EXPECT_EQ(ParamStr(1).Length(), 255u);
}

TEST(CommandLineTest, ProgramPathIsTheStartPathMadeWholeElseTheExecutable) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  struct Case {
    const char* started_by;
    std::string expected;
  } cases[] = {
      {"/doors/vok/vok", "/doors/vok/vok"},
      {"bin/vok", std::string(cwd) + "/bin/vok"},
      {"./vok", std::string(cwd) + "/vok"},
      {"vok", exe},  // found on PATH: no directory in the name
  };
  for (const Case& c : cases) {
    const char* argv[] = {c.started_by};
    HostSetCommandLine(1, argv);
    EXPECT_EQ(std::string(ProgramPath()), c.expected) << c.started_by;
    EXPECT_EQ(std::string(ParamStr(0).CStr()), c.expected) << c.started_by;
  }
}

class DosExecTest : public DosDirTest {
 public:
  void SetUp() override {
    DosDirTest::SetUp();
    HostUseAnonymousImage();
  }

  // A command interpreter stand-in: a shell script in the scratch directory.
  void Script(const std::string& rel, const std::string& body) {
    Write(rel, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(Host(rel).c_str(), 0755), 0);
  }

  uint16_t Exec(const std::string& program, const std::string& tail, uint8_t* code) {
    return DosExec(program.c_str(), tail.c_str(), code);
  }
};

TEST_F(DosExecTest, TheChildsAnsiOutputIsInterpretedOntoTheScreen) {
  Script("COMMAND.SH",
         "printf '\\033[2J\\033[1;31mRED\\033[0m plain\\n'\n"
         "printf 'next line\\033[3;5Hxy'\n"
         "echo ' err' >&2\n");
  ConsoleSetAttribute(0x1E);
  uint8_t code = 99;
  ASSERT_EQ(Exec(Dos("command.sh"), "", &code), kDosOk);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(RowText(1, 1, 9), "RED plain");
  EXPECT_EQ(AttrAt(1, 1), 0x1C);  // bright red, on the console's blue
  EXPECT_EQ(AttrAt(4, 1), 0x07);
  EXPECT_EQ(RowText(2, 1, 9), "next line");  // LF alone starts the line anew
  EXPECT_EQ(RowText(3, 5, 6), "xy err");     // errors come through the same way
  for (int row = 1; row <= 25; row++) {
    EXPECT_EQ(RowText(row).find('\x1b'), std::string::npos) << "escape shown raw on " << row;
  }
  // The child's colours do not stay with the program.
  EXPECT_EQ(ConsoleAttribute(), 0x1E);
}

TEST_F(DosExecTest, TheTailIsSplitAtBlanksWithoutAShell) {
  Script("ARGS.SH", "printf '%s' \"$#\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
  uint8_t code;
  ASSERT_EQ(Exec(Dos("ARGS.SH"), "  /c type\tLOGO.ANS  $HOME;* ", &code), kDosOk);
  EXPECT_EQ(RowText(1, 1, 32), "4[/c][type][LOGO.ANS][$HOME;*]  ");
}

TEST_F(DosExecTest, ExitCodesAndStartErrors) {
  Script("EXIT7.SH", "exit 7\n");
  Write("NOTEXEC.SH", "#!/bin/sh\n");
  MakeDir("ADIR");
  uint8_t code = 0;
  EXPECT_EQ(Exec(Dos("exit7.sh"), "", &code), kDosOk);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(Exec(Dos("MISSING.SH"), "", &code), kDosFileNotFound);
  EXPECT_EQ(Exec(Dos("NODIR\\EXIT7.SH"), "", &code), kDosPathNotFound);
  EXPECT_EQ(Exec("Y:\\COMMAND.COM", "", &code), kDosPathNotFound);
  EXPECT_EQ(Exec(Dos("NOTEXEC.SH"), "", &code), kDosAccessDenied);
  EXPECT_EQ(Exec(Dos("ADIR"), "", &code), kDosAccessDenied);
}

TEST_F(DosExecTest, TheChildGetsNoneOfOurDescriptors) {
  Write("DATA.DAT", "x");
  FileHandle file;
  ASSERT_EQ(DosOpen(Dos("DATA.DAT").c_str(), kOpenKitMode, &file), kDosOk);
  int line[2];  // stands for the caller's line, inherited without close-on-exec
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  // Plain tests, no pipes of the shell's own in between; the shell keeps
  // its script above descriptor 9.
  ASSERT_LT(file, 10);
  ASSERT_LT(line[0], 10);
  Script("FDS.SH",
         "for n in \"$@\"; do if [ -e /proc/$$/fd/$n ]; then echo \"$n open\"; "
         "else echo \"$n closed\"; fi; done\n"
         "if read x; then echo input; else echo eof; fi\n");
  std::string tail = std::to_string(file) + " " + std::to_string(line[0]);
  uint8_t code;
  ASSERT_EQ(Exec(Dos("FDS.SH"), tail, &code), kDosOk);
  EXPECT_EQ(RowText(1, 1, 9), std::to_string(file) + " closed ");
  EXPECT_EQ(RowText(2, 1, 9), std::to_string(line[0]) + " closed ");
  EXPECT_EQ(RowText(3, 1, 4), "eof ");  // no input: not the caller's line either
  close(line[0]);
  close(line[1]);
  DosClose(file);
}

TEST_F(DosExecTest, TheChildStartsInTheDosCurrentDirectory) {
  MakeDir("Board/Ansi");
  MapDrive('B', "Board");
  Script("PWD.SH", "pwd\n");
  ASSERT_EQ(DosChangeDir("B:\\ANSI"), kDosOk);
  uint8_t code;
  ASSERT_EQ(Exec(Dos("PWD.SH"), "", &code), kDosOk);
  std::string expected = Host("Board/Ansi");
  EXPECT_EQ(RowText(1, 1, static_cast<int>(expected.size())), expected);
}

TEST_F(DosExecTest, ATerminationSignalWhileTheChildRunsEndsBoth) {
  // The child asks for the end itself, then would run for half a minute.
  Script("LONG.SH",
         "trap 'echo ended > \"$1\"; exit 0' TERM\n"
         "kill -TERM $PPID\n"
         "i=0; while [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done\n");
  std::string marker = Host("ended.txt");
  std::string program = Dos("LONG.SH");
  EXPECT_EXIT(
      {
        HostInstallSignals();
        uint8_t code;
        DosExec(program.c_str(), marker.c_str(), &code);
        _exit(9);  // not reached: the wait ends through the exit chain
      },
      ::testing::ExitedWithCode(1), "");
  // The child was ended with the program; give it a moment to say so.
  for (int i = 0; i < 500 && Read("ended.txt") != "ended\n"; i++) usleep(10000);
  EXPECT_EQ(Read("ended.txt"), "ended\n");
}

}  // namespace
