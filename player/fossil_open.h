// Opening the caller's line through the FOSSIL driver.
#pragma once

// True when a driver answered for the door's port (always in local mode).
bool FossilOpen();
