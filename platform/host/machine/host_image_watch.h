// The watch on the machine image file: cut, replaced or removed under the
// program, the machine restarted.
#pragma once

// Catches the SIGBUS of a cut image file and watches the file's events
// (called whenever a file is mapped).
void HostWatchImage();
// True when the image file was cut, replaced or removed: the machine
// restarted under the program. Looks at the file after its events, or, where
// the kernel keeps no watch of them, at most four times a second.
bool HostMachineRestarted();
// Says so on standard error; afterwards HostMachineRestartSeen is true.
void HostReportMachineRestart();
bool HostMachineRestartSeen();
