// Giving the processor away while a program waits.
#pragma once

// Sleeps until something may have changed: input on the caller's line, a
// local key, or the next change of the clock's second. Costs no processor
// time while nothing happens.
void IdleWait();
