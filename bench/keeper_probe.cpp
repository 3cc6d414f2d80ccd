// Measures a resident brux on a machine image over a stretch of real time:
// the timer's tick rate (from the BIOS tick count at 0040:006C), the delay
// from a restore request to the restored screen, and the keeper's CPU time.
// Usage: keeper_probe IMAGE [SECONDS]. Ends the keeper when done.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pc_map.h"
#include "support/process.h"

namespace {

constexpr double kPcTickHz = 1193182.0 / 65536.0;

uint8_t* image;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
void Sleep(double seconds) {
  timespec t{static_cast<time_t>(seconds),
             static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  nanosleep(&t, nullptr);
}
uint8_t Get(uint32_t at) {
  return __atomic_load_n(image + at, __ATOMIC_SEQ_CST);
}
void Put(uint32_t at, uint8_t v) {
  __atomic_store_n(image + at, v, __ATOMIC_SEQ_CST);
}
uint32_t Ticks() {
  return __atomic_load_n(reinterpret_cast<uint32_t*>(image + pc::kTimerTicks), __ATOMIC_SEQ_CST);
}

// Waits for the next change of the tick count; returns the time it was seen.
double NextTick() {
  uint32_t from = Ticks();
  while (Ticks() == from) Sleep(0.0001);
  return Now();
}

pid_t FindResident(const std::string& image_path) {
  std::vector<pid_t> residents = support::ProcessesWith("brux", "VOK_PC=" + image_path);
  return residents.empty() ? 0 : residents.back();
}

// Time on the CPU in seconds from /proc/PID/schedstat (nanoseconds), finer
// than the clock ticks of stat; -1 where the kernel does not offer it.
double CpuFromSchedstat(pid_t pid) {
  std::string s = support::ReadFile("/proc/" + std::to_string(pid) + "/schedstat");
  if (s.empty()) return -1;
  return atof(s.c_str()) / 1e9;
}

void Paint(uint8_t seed, std::vector<uint8_t>& cells) {
  cells.resize(pc::kScreenBytes);
  for (size_t i = 0; i < pc::kScreenBytes; ++i)
    cells[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  memcpy(image + pc::kColorText, cells.data(), pc::kScreenBytes);
}

const char* Verdict(bool ok) {
  return ok ? "ok" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s IMAGE [SECONDS]\n", argv[0]);
    return 2;
  }
  std::string image_path = argv[1];
  double seconds = argc > 2 ? atof(argv[2]) : 10.0;
  int fd = open(image_path.c_str(), O_RDWR);
  if (fd < 0) {
    perror(image_path.c_str());
    return 2;
  }
  void* p = mmap(nullptr, pc::kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  image = static_cast<uint8_t*>(p);
  pid_t keeper = FindResident(image_path);
  if (Get(pc::kKeeperMark) != 12 || keeper == 0) {
    fprintf(stderr, "no resident brux on %s\n", image_path.c_str());
    return 2;
  }

  // The board's screen, with the cursor off the keeper's home row.
  std::vector<uint8_t> board, scribble;
  Put(pc::kCursorColumn, 6);
  Put(pc::kCursorRow, 4);
  Paint(10, board);
  for (int i = 0; i < 5; ++i) NextTick();

  double cpu_stat0 = support::CpuSecondsOf(keeper), cpu_sched0 = CpuFromSchedstat(keeper);
  double start = NextTick();
  uint32_t ticks0 = Ticks();

  // One door start per second: DoorState 1, the board's screen scribbled
  // over, a restore request, then the door ends and the keeper resumes.
  std::vector<double> delays;
  double next_trial = start + 0.5;
  double phase = 0;
  while (Now() < start + seconds - 0.5) {
    if (Now() < next_trial) {
      Sleep(0.01);
      continue;
    }
    next_trial += 1.0;
    Put(pc::kDoorState, 1);
    NextTick();
    NextTick();
    // Requests fall at every phase of the tick period, as a door's start does.
    Sleep(phase / kPcTickHz);
    phase += 0.382;
    if (phase >= 1) phase -= 1;
    Paint(200, scribble);
    double posted = Now();
    Put(pc::kRestoreRequest, 4);
    while (memcmp(image + pc::kColorText, board.data(), pc::kScreenBytes) != 0) {
      if (Now() - posted > 2.0) break;
      Sleep(0.0002);
    }
    delays.push_back(Now() - posted);
    Put(pc::kDoorState, 0);
  }
  while (Now() < start + seconds - 0.1) Sleep(0.01);
  double end = NextTick();
  uint32_t ticks = Ticks() - ticks0;
  double cpu_stat = support::CpuSecondsOf(keeper) - cpu_stat0;
  double cpu_sched = cpu_sched0 >= 0 ? CpuFromSchedstat(keeper) - cpu_sched0 : -1;
  double elapsed = end - start;
  kill(keeper, SIGTERM);

  double rate = ticks / elapsed;
  double deviation = (rate - kPcTickHz) / kPcTickHz * 100;
  printf("over %.2f s of real time, %u ticks\n", elapsed, ticks);
  printf("tick rate      %9.4f Hz  (%+.3f %%)   target %.4f Hz within 0.5 %%   %s\n", rate,
         deviation, kPcTickHz, Verdict(deviation < 0.5 && deviation > -0.5));

  double worst = 0, sum = 0;
  for (double d : delays) {
    worst = std::max(worst, d);
    sum += d;
  }
  double mean = delays.empty() ? 0 : sum / delays.size();
  printf("restore delay  mean %5.1f ms, worst %5.1f ms of %zu requests   target under 60 ms   %s\n",
         mean * 1000, worst * 1000, delays.size(), Verdict(!delays.empty() && worst < 0.060));

  double cpu = cpu_sched >= 0 ? cpu_sched : cpu_stat;
  printf(
      "brux CPU time  %6.3f %% of a core (stat %.0f ms, schedstat %.1f ms)   target under 0.2 %%   "
      "%s\n",
      cpu / elapsed * 100, cpu_stat * 1000, cpu_sched * 1000, Verdict(cpu / elapsed < 0.002));
  return 0;
}
