// A bare process that maps a 1 MiB file shared, reads its first page and
// sleeps a second at a time: the reference beside a waiting door's
// proportional set size in bench/door_size.py. With "single" it maps the
// file page by page (no read-ahead), as the door does its image.
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) return 1;
  void* image = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (image == MAP_FAILED) return 1;
  if (argc > 2 && argv[2][0] == 's') madvise(image, 1 << 20, MADV_RANDOM);
  volatile const unsigned char* bios_data = static_cast<const unsigned char*>(image) + 0x400;
  (void)bios_data[0];
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_sec += 1;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
