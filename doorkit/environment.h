// The display and operating-environment probes, and the idle procedure.
#pragma once

#include <stdint.h>

#include "machine.h"

extern FarAddress VideoBuffer;
extern bool CgaSnow;
extern bool DesqviewPresent;
extern bool NetwareShell;

uint8_t Get_Video_Mode();
bool EGAVGASystem();
void InitVideo();
void DetectEnvironment();
void ReleaseTimeSlice();
