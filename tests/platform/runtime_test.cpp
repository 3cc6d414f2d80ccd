// Texts, the number rule, number texts, and program end through the exit
// chain.
#include "runtime.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "console.h"
#include "host_tools.h"
#include "test_controls.h"

namespace {

// Checks length-limited texts, number parsing and formatting, and how a program ends through its
// exit procedures. Text and number tests compare returned values directly. Halt and RunError end
// the process, so the exit tests run them in a death-test child and judge it by its exit code and
// stderr. The named exit procedures form a chain through the global ExitProc: the older value is
// saved before a new one is installed, and each procedure puts its saved value back before it does
// anything else.
TEST(TextTest, AssignAndAppendKeepTheFirstNBytes) {
  Text<5> t = "abcdefgh";
  EXPECT_EQ(std::string(t.CStr()), "abcde");
  EXPECT_EQ(t.Length(), 5u);
  Text<5> u = "ab";
  u += "cdefg";
  EXPECT_EQ(std::string(u.CStr()), "abcde");
  u += 'z';
  EXPECT_EQ(std::string(u.CStr()), "abcde");
  Text<3> narrow = u;  // from a wider text
  EXPECT_EQ(std::string(narrow.CStr()), "abc");
}

// 200 + 200 characters would be 400; the joined text keeps 255 and still has its terminator at
// index 255, so the storage must hold 256 bytes.
TEST(TextTest, ConcatenationStopsAt255) {
  std::string long_text(200, 'x');
  String a = long_text.c_str();
  String joined = a + a;
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.CStr()[255], 0);
  std::string too_long(300, 'y');
  String b = too_long.c_str();
  EXPECT_EQ(b.Length(), 255u);
}

// `code` is 0 on success, otherwise the one-based position where parsing stopped, with `value` 0.
// "12x" stops at its third character and gives 3; a text that runs out gives one past its end, so
// "" gives 1.
struct NumberCase {
  const char* text;
  int32_t value;
  uint16_t code;
};

TEST(ParseNumberTest, KitNumberRule) {
  const NumberCase cases[] = {
      {"12", 12, 0},        {" 12", 12, 0},
      {"   7", 7, 0},       {"+7", 7, 0},
      {"-3", -3, 0},        {"$1F", 31, 0},
      {"$1f", 31, 0},       {"-$10", -16, 0},
      {"0", 0, 0},          {"12x", 0, 3},
      {"x", 0, 1},          {"", 0, 1},
      {"   ", 0, 4},   // blanks only: behind the end
      {"-", 0, 2},     // a sign only
      {"$", 0, 2},     // a hex mark only
      {"12 ", 0, 3},   // trailing blank is not skipped
      {" - 3", 0, 3},  // no blank after the sign
      {"1F", 0, 2},    // hex digits need "$"
      {"$1G", 0, 3},        {"++1", 0, 2},
      {"4294967297", 1, 0},  // wraps in 32 bits
      {"$FFFFFFFF", -1, 0}, {"2147483648", INT32_MIN, 0},
  };
  // A number too large for 32 bits is no error: 4294967297 is 2^32 + 1 and comes out as 1 with
  // code 0.
  for (const NumberCase& c : cases) {
    NumberResult r = ParseNumber(c.text, std::char_traits<char>::length(c.text));
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(r.code, c.code) << '"' << c.text << '"';
  }
}

TEST(ParseNumberTest, TextOverloadUsesItsLength) {
  String t = "42";
  NumberResult r = ParseNumber(t);
  EXPECT_EQ(r.value, 42);
  EXPECT_EQ(r.code, 0);
}

TEST(NumberTextTest, DecimalAndZeroPadded) {
  EXPECT_EQ(std::string(DecimalText(0).CStr()), "0");
  EXPECT_EQ(std::string(DecimalText(-45).CStr()), "-45");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negates the
  // value would overflow here.
  EXPECT_EQ(std::string(DecimalText(INT32_MIN).CStr()), "-2147483648");
  EXPECT_EQ(std::string(DecimalText(INT32_MAX).CStr()), "2147483647");
  EXPECT_EQ(std::string(ZeroPadded(7, 2).CStr()), "07");
  // The width is a minimum: 123 keeps all three digits at width 2.
  EXPECT_EQ(std::string(ZeroPadded(123, 2).CStr()), "123");
  EXPECT_EQ(std::string(ZeroPadded(0, 3).CStr()), "000");
  EXPECT_EQ(std::string(ZeroPadded(4294967295u, 1).CStr()), "4294967295");
}

// Exit procedures append their mark to stderr so the death test can see
// the order they ran in.
ExitProcedure g_saved_first = nullptr;
// Holds FirstExit once the two-step chains below are set up. These are globals because an exit
// procedure takes no arguments.
ExitProcedure g_saved_second = nullptr;

// Writes straight to descriptor 2, so no mark sits in a buffer when the process ends.
void Mark(const char* s) {
  ssize_t ignored = write(2, s, std::char_traits<char>::length(s));
  (void)ignored;
}

void FirstExit() {
  ExitProc = g_saved_first;
  Mark("[first code=");
  // ExitCode is read when the procedure runs, so the mark shows a code that a later Halt has
  // changed.
  Mark(DecimalText(ExitCode).CStr());
  Mark("]");
}

void SecondExit() {
  ExitProc = g_saved_second;
  Mark("[second]");
}

// Takes itself off the chain before it calls Halt, so the nested Halt finds FirstExit as the next
// procedure to run.
void HaltingExit() {
  ExitProc = g_saved_second;
  Mark("[halting]");
  Halt(7);
}

TEST(ExitChainDeathTest, RunsNewestFirstWithTheExitCode) {
  EXPECT_EXIT(
      {
        g_saved_first = ExitProc;
        ExitProc = FirstExit;
        g_saved_second = ExitProc;
        ExitProc = SecondExit;
        Halt(3);
      },
      ::testing::ExitedWithCode(3), "\\[second\\]\\[first code=3\\]");
}

// Halt(2) runs HaltingExit, whose Halt(7) replaces the code; FirstExit then runs once and reports
// 7, which is also the process's exit code.
TEST(ExitChainDeathTest, HaltInsideAnExitProcedureSetsTheCodeAndGoesOn) {
  EXPECT_EXIT(
      {
        g_saved_first = ExitProc;
        ExitProc = FirstExit;
        g_saved_second = ExitProc;
        ExitProc = HaltingExit;
        Halt(2);
      },
      ::testing::ExitedWithCode(7), "\\[halting\\]\\[first code=7\\]");
}

TEST(ExitChainDeathTest, TerminationSignalDuringTheExitChainChangesNothing) {
  EXPECT_EXIT(
      {
        HostUseAnonymousImage();
        HostInstallSignals();
        ExitProc = [] {
          // The signal arrives while Halt(4) is already running the chain. The mark proves that
          // the console write returned, and the exit code must stay 4.
          raise(SIGTERM);
          ConsoleWriteText("still ending");  // a write would act on the signal
          Mark("[after]");
        };
        Halt(4);
      },
      ::testing::ExitedWithCode(4), "\\[after\\]");
}

// The expected text also fixes the order: the report line comes out before the first exit
// procedure runs, and ExitCode already holds 101.
TEST(ExitChainDeathTest, RunErrorReportsAndEndsWithItsNumber) {
  EXPECT_EXIT(
      {
        HostUseAnonymousImage();
        g_saved_first = ExitProc;
        ExitProc = FirstExit;
        RunError(101);
      },
      ::testing::ExitedWithCode(101), "Runtime error 101\n\\[first code=101\\]");
}

TEST(ExitChainDeathTest, RunErrorShowsItsReportOnTheLocalScreen) {
  EXPECT_EXIT(
      {
        HostUseAnonymousImage();
        ExitProc = [] {
          // Row 1 of the colour screen holds the report.
          const uint8_t* screen = HostImage() + 0xB8000;
          // A screen cell is a character byte followed by an attribute byte, hence the step of
          // two; 17 is the length of "Runtime error 103". The result goes out through stderr,
          // where the parent process can match it.
          std::string row;
          for (int i = 0; i < 17; ++i) row += static_cast<char>(screen[i * 2]);
          Mark(row == "Runtime error 103" ? "shown" : "missing");
        };
        RunError(103);
      },
      ::testing::ExitedWithCode(103), "shown");
}

}  // namespace
