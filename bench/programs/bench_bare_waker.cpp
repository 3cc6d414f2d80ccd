// A bare process that wakes once a second and does nothing else: the
// reference beside a waiting door in bench/line_figures.py.
#include <time.h>

int main() {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_sec += 1;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
