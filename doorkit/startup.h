// The kit's start-up: module defaults, switches, environment, probes and
// the session's start values; its exit procedure.
#pragma once

#include "runtime.h"

void KitModuleDefaults();
void KitStartup();
void GetThisNode(uint16_t argument_index);
void GetEnvironment();
void InitQuendo();
void DoorExit();
