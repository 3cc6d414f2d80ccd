// What the host knows of each program beyond its DOS behaviour: its help
// and version texts, and what its exit codes mean, for the lines a sysop
// reads on standard error.
#pragma once

struct HostProgramAbout {
  const char* name;   // "vok", "brux": the prefix of its standard-error lines
  const char* usage;  // the text of --help
  // One line saying what a non-zero exit code means (no line end).
  const char* (*exit_meaning)(int code);
  // A door: it holds its machine image for the run, one door per image.
  bool one_per_image = false;
};

// The program's own record; null for the test programs, which have none.
const HostProgramAbout* HostThisProgram();
