// The host's start of every program: --help and --version, command line,
// signals, the machine image, then the program's main procedure and its normal end.
#include "host_tools.h"
#include "machine/host_help_version.h"
#include "machine/host_stderr_lines.h"
#include "runtime.h"

int main(int argc, char** argv) {
  if (HostAnswerHelpOrVersion(argc, argv)) return 0;
  HostRememberStandardError();
  HostSetCommandLine(argc, argv);
  HostInstallSignals();
  HostOpenImage();
  ProgramMain();
  Halt(0);
}
