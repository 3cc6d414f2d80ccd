// Choosing the prompt file from the command line: a named prompt, or a
// random one from a directory; yes/no prompts before ordinary ones.
#pragma once

#include <stdint.h>

#include "runtime.h"

constexpr uint16_t kMaxCandidates = 600;
// The command-line positions the player looks at: 1 to 15.
constexpr uint16_t kParameterPositions = 15;

// Assigns PromptFile (and sets YesNoPrompt for a yes/no prompt). Returns
// false when "/R" found no file: the driver then goes to its end steps.
// "/M" with no file ends the program with exit code 0.
bool ChoosePromptFile();

// Parameter at position 1-15; empty beyond the count.
String Parameter(uint16_t position);
