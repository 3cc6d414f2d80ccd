// The program's environment, command line, start path, running a child
// program, and the DOS version.
#pragma once

#include <stdint.h>

#include "runtime.h"

// The value of an environment variable, the name compared without regard
// to case. False when it is not set.
bool GetEnvironmentVariable(const char* name, String* value);

// Parameters as the program received them; positions beyond the count
// read empty.
uint16_t ParamCount();
String ParamStr(uint16_t index);

// Full DOS path of the running program, as it was started.
const char* ProgramPath();
// The directory the machine names for the program's own files, ending in a
// separator; empty when it names none (then they live beside the program).
const char* ProgramHome();

// Runs `program` with a command tail and waits for it. Returns the DOS
// error of the start (0 when it ran); the child's own exit code in
// `child_exit_code`.
uint16_t DosExec(const char* program, const char* command_tail, uint8_t* child_exit_code);

struct DosVersion {
  uint8_t major;
  uint8_t minor;
};
DosVersion GetDosVersion();
