// A door kit on an anonymous machine with the manual clock and the FOSSIL
// test double: only the modules key input, drop file and status line need.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "clock.h"
#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/direct_video.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil/fossil_double.h"
#include "runtime.h"
#include "test_support.h"

constexpr DosDate kTestDate = {1994, 7, 27, 3};

inline void ResetKit() {
  Session = DoorSession{};
  Session.TimeLeft = 60;
  Session.NodeNumber = "001";
  Session.LocalMode = false;
  Kit = KitSwitches{};
  Kit.ReadExitInfo = true;
  Hooks.OnKitExit = DoNothing;
  Hooks.OnIdle = ReleaseTimeSlice;
  Hooks.OnMinute = DoNothing;
  Hooks.OnFiveSeconds = DoNothing;
  Hooks.OnTimeWarning = DoNothing;
  VideoBuffer = {kColorTextSegment, 0};
  CgaSnow = false;
  CallerOutputInit();
  KeyInputInit();
  StatusLineInit();
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    HostUseAnonymousImage();
    HostClockManual(kTestDate, {10, 0, 30, 0});
    ConsoleStart();
    FossilDoubleInstall();
    ResetKit();
    saved_exit_ = ExitProc;
  }
  void TearDown() override {
    ExitProc = saved_exit_;
    FossilDoubleOnCall(nullptr);
    HostClockReal();
  }

 private:
  ExitProcedure saved_exit_ = nullptr;
};

// Seconds since midnight of the manual clock.
inline uint32_t ClockSeconds() {
  DosTime t = GetTime();
  return t.hour * 3600u + t.minute * 60u + t.second;
}

// One text-memory row as characters, and the attributes of a row.
inline std::string ScreenRow(uint8_t row) {
  const uint8_t* cell = HostImage() + kColorTextSegment * 16u + (row - 1u) * 160u;
  std::string s;
  for (int i = 0; i < 80; ++i) s += static_cast<char>(cell[i * 2]);
  return s;
}
inline uint8_t ScreenAttr(uint8_t col, uint8_t row) {
  return HostImage()[kColorTextSegment * 16u + (row - 1u) * 160u + (col - 1u) * 2u + 1u];
}
