// Which descriptor is the caller's line, for the backend's other pieces.
#pragma once

// Whether fd is the same file as the caller's line FOSSIL names.
bool HostIsCallersLine(int fd);
