// What every fuzz target shares: a door kit on an anonymous machine with
// the manual clock and the FOSSIL test double, a scratch directory of its
// own, and a run that survives the system's Halt.
#pragma once

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "clock.h"
#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/direct_video.h"
#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil/fossil_double.h"
#include "host_tools.h"
#include "machine.h"
#include "runtime.h"
#include "support/kit_state.h"
#include "support/pc_view.h"
#include "support/temp_dir.h"
#include "test_controls.h"

using namespace doorkit;

namespace fuzz {

inline jmp_buf halted;
inline bool running = false;

[[noreturn]] inline void OnHalt(uint8_t code) {
  if (!running) abort();  // a Halt outside a guarded run
  longjmp(halted, code + 1);
}

// The scratch directory of this fuzzer process, with a "/" behind; removed
// when the fuzzer exits (a crash leaves it for a look).
inline const std::string& ScratchDir() {
  static support::TempDir dir("fuzz");
  static std::string with_slash = dir.str() + "/";
  return with_slash;
}

inline void WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = ScratchDir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

inline std::string ReadScratch(const std::string& name, bool* present = nullptr) {
  std::string path = ScratchDir() + name;
  FILE* f = fopen(path.c_str(), "rb");
  if (present) *present = f != nullptr;
  if (!f) return std::string();
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

inline void RemoveScratch(const std::string& name) {
  unlink((ScratchDir() + name).c_str());
}

// A freshly booted machine and a kit as the door's start leaves it: remote
// caller with ANSI, an hour left, nothing logged.
inline void FreshKit() {
  static bool once = [] {
    setenv("VOK_LOCAL", "off", 1);
    unsetenv("QUICK");
    unsetenv("SBBS");
    HostSetHaltHook(OnHalt);
    return true;
  }();
  (void)once;
  support::StartTestMachine(support::kTestDate, DosTime{10, 0, 30, 0});
  support::ResetKitState();
  Session.AnsiGraphics = 1;
  Session.ProgramDir = ScratchDir().c_str();
}

// Runs `body`; returns -1 when it came back, else the exit code a Halt in
// it gave.
template <typename Body>
int Guarded(Body body) {
  running = true;
  int jumped = setjmp(halted);
  if (jumped == 0) {
    body();
    running = false;
    return -1;
  }
  running = false;
  ExitProc = nullptr;
  return jumped - 1;
}

// The BIOS cursor of page 0 must stay on the 80x25 screen.
inline void CheckCursor() {
  support::Place cursor = support::HostPc().Cursor();
  if (cursor.col > 80 || cursor.row > 25) {
    fprintf(stderr, "cursor left the screen: row %d col %d\n", cursor.row, cursor.col);
    abort();
  }
}

// The answer of a bounded run: Enter from the caller (from the local
// keyboard in local mode) after `calls` driver calls or `five_seconds`
// five-second steps, whichever comes first; once given, the run must end
// within four more five-second steps, or the target aborts with `failure`.
struct EnterAnswer {
  size_t calls;
  size_t five_seconds;
  const char* failure;
};

namespace enter_answer {
inline EnterAnswer plan;
inline size_t calls, five_seconds;
inline size_t answered_at;  // five-second count when Enter was given; 0: not yet
constexpr size_t kFiveSecondsToEnd = 4;

inline void Give() {
  if (answered_at) return;
  answered_at = five_seconds + 1;
  if (Session.LocalMode) {
    HostTypeKey('\r', 0x1C);
  } else {
    static const uint8_t kEnter = '\r';
    FossilDoubleReceive(&kEnter, 1);
  }
}
inline void OnCall(const FossilCallRecord&) {
  if (++calls == plan.calls) Give();
}
inline void OnFiveSeconds() {
  ++five_seconds;
  if (five_seconds == plan.five_seconds) Give();
  if (answered_at && five_seconds > answered_at + kFiveSecondsToEnd) {
    fprintf(stderr, "%s\n", plan.failure);
    abort();
  }
}
}  // namespace enter_answer

// Arms the answer for the next run (hooks of the kit and the FOSSIL double).
inline void AnswerEnterAfter(const EnterAnswer& plan) {
  enter_answer::plan = plan;
  enter_answer::calls = enter_answer::five_seconds = enter_answer::answered_at = 0;
  Hooks.OnFiveSeconds = enter_answer::OnFiveSeconds;
  FossilDoubleOnCall(enter_answer::OnCall);
}

}  // namespace fuzz
