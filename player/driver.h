// vok's main driver: run modes, passes and end steps.
#pragma once

// Runs the door after the program's modules have started.
void RunDoor();
