// What the probes answer, for the backend's other pieces.
#pragma once

// Whether the probes answer as a monochrome adapter (VOK_PROBE=mono).
bool HostProbeMonochrome();
