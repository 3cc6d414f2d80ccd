// The vertical retrace of the virtual VGA (70 Hz on the program's clock).
// Instead of reading the status port in a loop, the wait sleeps until the
// next frame begins: a door that paces its frames by the retrace then costs
// no processor time while it waits.
#include "host_tools.h"
#include "interrupts.h"
#include "machine/host_clock.h"
#include "machine/host_idle.h"
#include "test_controls.h"

namespace {
constexpr int64_t kFrameNs = 1000000000 / 70;
}

void WaitVerticalRetrace() {
  int64_t now = HostClockNowNs();
  int64_t until_next = kFrameNs - now % kFrameNs;
  if (HostClockIsManual()) {
    HostClockAdvance(static_cast<uint32_t>((until_next + 999999) / 1000000));
  } else {
    HostSleep(until_next / HostClockRate(), nullptr, 0);
  }
  HostCheckTermination();
}
