// The programs' --help and --version.
#pragma once

// Prints the program's help or version when argv[1] asks for it; true
// when it did (the program then ends with 0, having touched nothing).
bool HostAnswerHelpOrVersion(int argc, char** argv);
