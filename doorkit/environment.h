// The display and operating-environment probes, and the idle procedure.
#pragma once

#include <stdint.h>

#include "machine.h"

namespace doorkit {

struct EnvironmentRecord {
  FarAddress VideoBuffer;  // text memory the status line and direct video write
  bool CgaSnow;            // a CGA: writes wait for the retrace
  bool DesqviewPresent;
  bool NetwareShell;
};

extern EnvironmentRecord Environment;

// Colour text memory, nothing detected.
void ResetEnvironment();
// The BIOS video mode.
uint8_t ReadVideoMode();
bool EGAVGASystem();
void InitVideo();
void DetectEnvironment();
// The default idle hook: a time slice to the multitasker, then the
// platform's idle wait.
void ReleaseTimeSlice();

}  // namespace doorkit
