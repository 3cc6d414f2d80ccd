// INJECT STEP...: stays resident and types a script into the BIOS keyboard
// buffer on timer ticks, as the keyboard interrupt would. Steps:
//   WN     wait N ticks (decimal; 18 ticks are about a second)
//   KXXXX  put the key word XXXX (scan code, character; hex) behind the tail
//   S      take a snapshot of text memory (B000 or B800, as the display) (SCREEN FILE /K
//          writes it out; its address goes into vector 60h)
// A key that finds the buffer full waits for room.
#include "dos_core.h"
#include "dos_process.h"
#include "interrupts.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"
#include "runtime.h"
#include "tool_io.h"

namespace {

constexpr uint8_t kSnapshotVector = 0x60;
constexpr int kMaxSteps = 48;

struct Step {
  char kind;  // 'W', 'K', 'S'
  uint16_t value;
};
Step g_steps[kMaxSteps];
int g_count = 0;
int g_next = 0;
uint16_t g_wait = 0;
uint8_t g_snapshot[kScreenBytes];
FarAddress g_old_timer;

bool PutKey(uint16_t key) {
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  uint16_t next = NextKeyboardSlot(tail);
  if (next == PeekWord(kBiosDataSegment, kBiosKeyboardHead)) return false;
  PokeWord(kBiosDataSegment, tail, key);
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, next);
  return true;
}

void Tick() {
  while (g_next < g_count) {
    Step& s = g_steps[g_next];
    if (s.kind == 'W') {
      if (g_wait == 0) g_wait = s.value;
      if (--g_wait > 0) break;
    } else if (s.kind == 'K') {
      if (!PutKey(s.value)) break;
    } else {
      CopyFromMachine(g_snapshot, DisplayTextSegment(), 0, kScreenBytes);
    }
    ++g_next;
    if (s.kind == 'W') break;
  }
  ChainInterrupt(g_old_timer);
}

}  // namespace

void ProgramMain() {
  for (uint16_t i = 1; i <= ParamCount() && g_count < kMaxSteps; ++i) {
    String p = ParamStr(i);
    char kind = static_cast<char>(p.At(0) & 0xDF);
    uint16_t value = 0;
    bool ok = false;
    if (kind == 'W') {
      NumberResult n = ParseNumber(p.chars + 1, p.Length() - 1);
      ok = n.code == 0 && n.value > 0 && n.value < 65536;
      value = static_cast<uint16_t>(n.value);
    } else if (kind == 'K') {
      ok = p.Length() == 5 && ParseHex(p, 1, &value);
    } else if (kind == 'S') {
      ok = p.Length() == 1;
    }
    if (!ok) {
      WriteOut("INJECT: bad step ");
      WriteOut(p.CStr());
      WriteOut("\r\n");
      Halt(2);
    }
    g_steps[g_count++] = Step{kind, value};
  }
  SetVector(kSnapshotVector, DosDataSegment(), NearOffset(g_snapshot));
  g_old_timer = GetInterruptVector(kTimerInterrupt);
  HookTimerInterrupt(Tick);
  TerminateAndStayResident(0);
}
