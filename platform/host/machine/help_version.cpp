// --help and --version of the host's programs: answered before anything
// else happens, so asking never makes an image nor installs a keeper.
#include <stdio.h>
#include <string.h>

#include "machine/host_help_version.h"
#include "programs/program_about.h"

// The test programs carry no record of their own.
__attribute__((weak)) const HostProgramAbout* HostThisProgram() {
  return nullptr;
}

bool HostAnswerHelpOrVersion(int argc, char** argv) {
  const HostProgramAbout* about = HostThisProgram();
  if (!about || argc < 2) return false;
  if (strcmp(argv[1], "--help") == 0) {
    fputs(about->usage, stdout);
  } else if (strcmp(argv[1], "--version") == 0) {
    printf("%s %s\n", about->name, VOK_VERSION);
  } else {
    return false;
  }
  return fflush(stdout) == 0;
}
