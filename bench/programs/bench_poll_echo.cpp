// A bare process blocked in poll on descriptor 3 that answers each byte it
// gets with one byte: the reference beside a waiting door's reaction to a
// caller's key in bench/event_figures.py.
#include <poll.h>
#include <unistd.h>

int main() {
  for (;;) {
    pollfd p{3, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    char byte;
    if (read(3, &byte, 1) != 1) return 0;
    if (write(3, &byte, 1) != 1) return 0;
  }
}
