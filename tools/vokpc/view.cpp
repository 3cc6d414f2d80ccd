// vokpc view: the machine's screen live on this terminal; keys typed here
// go into its keyboard buffer. Ctrl-] quits.
#include <poll.h>
#include <unistd.h>

#include "commands.h"
#include "host_tools.h"
#include "view/terminal_view.h"

namespace {

// Redraw checks: soon after something changed, slower while all is still.
constexpr int kFastestMs = 20;
constexpr int kSlowestMs = 100;

constexpr PcKey kQuitKey = {0x1D, 0x1B};  // Ctrl-]

}  // namespace

int ViewCommand(const Arguments& args) {
  if (!args.empty()) return Fail(kExitUsage, "view: takes no arguments");
  HostOpenImage(true);
  if (!TerminalViewOpen(0, 1)) {
    return Fail(kExitFailed,
                "view: standard input and output must be a terminal in the foreground");
  }
  // A termination signal ends the program through its clean-ups.
  HostAtExit(TerminalViewClose);
  int period_ms = kFastestMs;
  for (;;) {
    pollfd polls[2] = {{TerminalViewInputFd(), POLLIN, 0}, {HostSignalWakeFd(), POLLIN, 0}};
    poll(polls, 2, period_ms);
    HostCheckTermination();
    ViewInput input = TerminalViewReadKeys(&kQuitKey);
    if (input.quit || input.closed) break;
    bool drew = TerminalViewDraw();
    period_ms = drew || input.keys > 0 ? kFastestMs
                                       : (period_ms * 2 > kSlowestMs ? kSlowestMs : period_ms * 2);
  }
  TerminalViewClose();
  return 0;
}
