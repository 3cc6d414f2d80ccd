// Interrupt vectors, the machine's own timer handler, and the I/O ports.
#include "interrupts.h"

#include "host_tools.h"
#include "machine/host_clock.h"
#include "machine/host_interrupts.h"

namespace {

// Where the BIOS keeps its timer handler, and the IRET that every vector
// nobody took points to.
constexpr FarAddress kBiosTimerHandler = {0xF000, 0xFEA5};
constexpr FarAddress kBiosDummyHandler = {0xF000, 0xFF53};
// Stands for the program's own handler once it hooked the timer.
constexpr FarAddress kProgramTimerHandler = {0x1000, 0x0100};

constexpr uint32_t kTimerTicksAddress = 0x400 + kBiosTimerTicks;
constexpr uint32_t kMidnightFlagAddress = 0x470;
constexpr uint32_t kTicksPerDay = 0x1800B0;

void (*g_timer_handler)() = nullptr;

bool Same(FarAddress a, FarAddress b) {
  return a.segment == b.segment && a.offset == b.offset;
}

// The BIOS's tick: counts 0040:006C and rolls over at midnight.
void BiosTimerTick() {
  uint32_t* ticks = reinterpret_cast<uint32_t*>(HostImage() + kTimerTicksAddress);
  uint32_t next = __atomic_load_n(ticks, __ATOMIC_RELAXED) + 1;
  if (next >= kTicksPerDay) {
    next = 0;
    __atomic_store_n(HostImage() + kMidnightFlagAddress, uint8_t{1}, __ATOMIC_RELAXED);
  }
  __atomic_store_n(ticks, next, __ATOMIC_RELAXED);
}

// The CRT status port of a VGA at 70 Hz (31.5 kHz lines), on the clock. The
// manual clock stands still, so there each read moves the beam on a little,
// and loops waiting for a retrace still end.
uint8_t CrtStatus() {
  static int64_t reads = 0;
  constexpr int64_t kFrameNs = 1000000000 / 70;
  constexpr int64_t kVerticalNs = 1000000;  // the retrace window of each frame
  constexpr int64_t kLineNs = 31778;
  constexpr int64_t kHorizontalNs = 6000;
  int64_t t = HostClockNowNs();
  if (HostClockIsManual()) t += ++reads * 3000;
  bool vertical = t % kFrameNs < kVerticalNs;
  bool horizontal = t % kLineNs < kHorizontalNs;
  uint8_t status = 0;
  if (vertical) status |= kCrtVerticalRetrace;
  if (vertical || horizontal) status |= kCrtHorizontalRetrace;
  return status;
}

}  // namespace

uint8_t ReadPort(uint16_t port) {
  return port == kCrtStatusPort ? CrtStatus() : 0xFF;
}

void DisableInterrupts() {}
void EnableInterrupts() {}

FarAddress GetInterruptVector(uint8_t vector) {
  if (vector == kTimerInterrupt) return g_timer_handler ? kProgramTimerHandler : kBiosTimerHandler;
  return kBiosDummyHandler;
}

void HookTimerInterrupt(void (*handler)()) {
  g_timer_handler = handler;
}

void ChainInterrupt(FarAddress handler) {
  if (Same(handler, kBiosTimerHandler)) {
    BiosTimerTick();
  } else if (Same(handler, kProgramTimerHandler) && g_timer_handler) {
    g_timer_handler();
  }
}

void HostRunTimerTick() {
  if (g_timer_handler) g_timer_handler();
}
bool HostTimerHooked() {
  return g_timer_handler != nullptr;
}

void HostInterruptsReset() {
  g_timer_handler = nullptr;
}
