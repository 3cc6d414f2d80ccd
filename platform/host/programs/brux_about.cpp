// brux on the host: its help text and the meaning of its exit codes.
#include "program_about.h"

namespace {

// Nothing ties the exit codes listed here to ExitMeaning, so a change to one needs the same change
// in the other.
constexpr char kUsage[] =
    "usage: brux\n"
    "       brux --help | --version\n"
    "\n"
    "The resident screen keeper: started once per machine, it stays resident,\n"
    "keeps a copy of the text screen and puts it back when vok starts. A second\n"
    "start only clears the screen. `vokpc reset` (or SIGTERM) ends it.\n"
    "\n"
    "Environment:\n"
    "  VOK_PC      the machine image (1 MiB; created when missing)\n"
    "  VOK_LOCAL   off: never show the local screen on this terminal\n"
    "  VOK_CLOCK_START, VOK_CLOCK_RATE, VOK_PROBE   clock and probes for tests\n"
    "\n"
    "Exit codes: 0 resident (or already resident); 1 not installed (no memory\n"
    "for the screen copy, or ended by a signal); 9 the machine image was refused.\n";

// HostReportEnd asks only for non-zero codes, and puts its own words in place of these for a
// run-time error, a signal or a machine restart.
const char* ExitMeaning(int code) {
  switch (code) {
    case 1:
      return "the keeper is not resident";
    case 9:
      return "the machine image was refused";
    default:
      return "an unexpected end";
  }
}

constexpr HostProgramAbout kAbout = {"brux", kUsage, ExitMeaning};

}  // namespace

// Never null here, so a non-zero exit gets its line on standard error.
const HostProgramAbout* HostThisProgram() {
  return &kAbout;
}
