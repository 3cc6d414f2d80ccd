// A door kit on an anonymous machine with the manual clock and the FOSSIL
// test double, started the way the program starts it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "fossil/fossil_double.h"
#include "machine.h"
#include "runtime.h"
#include "test_support.h"

// Texts print as their characters in failure messages.
template <size_t N>
void PrintTo(const Text<N>& text, std::ostream* os) {
  *os << '"' << std::string(text.chars, text.length) << '"';
}

// A parameter's name for test names: letters and digits, the rest "_".
inline std::string NameOf(const std::string& text, size_t index) {
  std::string r = "c" + std::to_string(index) + "_";
  for (char c : text)
    r += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? c : '_';
  return r;
}

constexpr DosDate kTestDate = {1994, 7, 27, 3};
constexpr DosTime kTestTime = {14, 5, 9, 33};

// "^" stands for ESC, so that byte streams read like the sequences.
inline std::string Esc(const std::string& s) {
  std::string r(s);
  for (char& c : r) {
    if (c == '^') c = 27;
  }
  return r;
}

inline std::string Sent() {
  return std::string(reinterpret_cast<const char*>(FossilDoubleSent()), FossilDoubleSentCount());
}

// The byte counts offered by the block writes recorded so far.
inline std::vector<uint16_t> BlockWritesOffered() {
  std::vector<uint16_t> offered;
  for (size_t i = 0; i < FossilDoubleCallCount(); ++i) {
    if (FossilDoubleCall(i).regs.ah == kFossilWriteBlock)
      offered.push_back(FossilDoubleCall(i).regs.cx);
  }
  return offered;
}

// Text memory of the colour screen.
inline uint8_t* ScreenCell(uint8_t col, uint8_t row) {
  return HostImage() + kColorTextSegment * 16u + (row - 1u) * 160u + (col - 1u) * 2u;
}
inline uint8_t CharAt(uint8_t col, uint8_t row) {
  return ScreenCell(col, row)[0];
}
inline uint8_t AttrAt(uint8_t col, uint8_t row) {
  return ScreenCell(col, row)[1];
}
inline std::string ScreenRow(uint8_t row) {
  std::string s;
  for (uint8_t col = 1; col <= 80; ++col) s += static_cast<char>(CharAt(col, row));
  return s;
}
inline std::string Blanks(size_t n) {
  return std::string(n, ' ');
}
inline std::string RowStarting(const std::string& text) {
  return text + Blanks(80 - text.size());
}

// The kit as KitStartup leaves it (log off), then a remote caller: driver
// present, carrier on, an hour left. The time watch has already seen the
// clock, so writes do not take a minute or redraw anything on their own.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    HostUseAnonymousImage();
    HostClockManual(kTestDate, kTestTime);
    HostSetProbes("vga");
    ConsoleStart();
    FossilDoubleInstall();
    Kit = KitSwitches{};
    Session = DoorSession{};
    KitModuleDefaults();
    InitVideo();
    InitQuendo();
    AnsiFore = AnsiBack = 0;
    AnsiBold = AnsiBlink = false;
    AnsiSavedCol = AnsiSavedRow = 0;
    Session.LocalMode = false;
    Session.TimeLeft = 60;
    SettleTimeWatch();
    ConsoleGotoXY(1, 1);
    FossilDoubleClearRecord();
  }
  void TearDown() override {
    FossilDoubleOnCall(nullptr);
    HostHeapLimit(0xFFFFFFFFu);
    HostClockReal();
  }

  static void SettleTimeWatch() {
    DosTime now = GetTime();
    LastMinute = static_cast<uint16_t>(now.hour * 60 + now.minute);
    LastFiveSeconds = static_cast<uint16_t>((now.minute * 60 + now.second) / 5);
  }
};
