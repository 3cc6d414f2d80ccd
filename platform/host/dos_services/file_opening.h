// Opening host entries as DOS files: only regular files, and never a write
// through a symbolic link in the last component that another user owns.
// Host-internal.
#pragma once

#include <string>

// Opens the regular file at `host` with `flags` (O_RDONLY, O_WRONLY or
// O_RDWR; close-on-exec is added). A FIFO, socket or device is refused
// without blocking on it (errno EACCES). `through_link` tells whether the
// last component was a symbolic link. Returns the descriptor or -1 with
// errno set.
int OpenRegularFile(const std::string& host, int flags, bool* through_link);

// Creates `host` as an empty regular file, or truncates the regular file
// there, for reading and writing. A symbolic link at the name is removed
// and a file made in its place, never written through; a FIFO, socket or
// device there is refused (EACCES). `created` tells whether the file is new.
// Returns the descriptor or -1 with errno set.
int CreateRegularFile(const std::string& host, bool* created);
