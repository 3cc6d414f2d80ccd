// The door kit in process on an anonymous machine with the manual clock and
// the FOSSIL test double: DoorTest starts it the way the program does,
// KitTest only with the modules key input, drop file and status line need.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/direct_video.h"
#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/status_line.h"
#include "fossil/fossil_double.h"
#include "machine.h"
#include "runtime.h"
#include "support/kit_state.h"
#include "support/pc_view.h"
#include "test_controls.h"

using namespace doorkit;

using support::kTestDate;
using support::kTestTime;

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

// "^" stands for ESC, so that byte streams read like the sequences.
inline std::string Esc(const std::string& s) {
  std::string r(s);
  for (char& c : r) {
    if (c == '^') c = 27;
  }
  return r;
}

inline std::string Sent() {
  return support::SentToCaller();
}
using support::BlockWritesOffered;

// The machine of the test: screen cells by (row, col), 1-based.
inline support::PcView Pc() {
  return support::HostPc();
}
inline std::string Blanks(size_t n) {
  return std::string(n, ' ');
}
inline std::string RowStarting(const std::string& text) {
  return text + Blanks(80 - text.size());
}

// Seconds since midnight of the manual clock.
inline uint32_t ClockSeconds() {
  DosTime t = GetTime();
  return t.hour * 3600u + t.minute * 60u + t.second;
}

// The kit as KitStartup leaves it, a remote caller on the line (see
// support::StartKitAsDoor).
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override { support::StartKitAsDoor(); }
  void TearDown() override {
    FossilDoubleOnCall(nullptr);
    HostHeapLimit(0xFFFFFFFFu);
    HostClockReal();
  }
};

// The kit's state reset and only its input-side modules started (no
// KitStartup, no video detection); reading the exit information is on.
inline void ResetKit() {
  support::ResetKitState();
  Kit.ReadExitInfo = true;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::StartTestMachine(kTestDate, {10, 0, 30, 0});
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
