// A bare process blocked in poll on the descriptor its argument names that
// answers each byte it gets with one byte: the reference beside a waiting
// door's reaction to a caller's key in bench/event_figures.py.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  int fd = argc > 1 ? atoi(argv[1]) : 3;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    char byte;
    if (read(fd, &byte, 1) != 1) return 0;
    if (write(fd, &byte, 1) != 1) return 0;
  }
}
