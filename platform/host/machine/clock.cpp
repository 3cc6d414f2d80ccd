// The clock: real local time, optionally started at VOK_CLOCK_START and sped
// up by VOK_CLOCK_RATE, or a manual clock that tests advance.
#include "clock.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "machine/host_clock.h"
#include "test_controls.h"

namespace {

// Time is kept as one count of nanoseconds since the epoch and broken into a date or time of day
// only when asked for. The real clock stores a pair of starting points, monotonic and virtual, and
// adds the monotonic time elapsed since then, multiplied by the rate, so later changes of the
// system's time do not move it. The manual clock is a stored count that moves only when told to.
// All of it shares g_clock, which the first reading sets up from the environment unless
// HostClockManual has filled it already.
constexpr int64_t kNsPerSecond = 1000000000;

struct ClockState {
  bool ready = false;
  bool manual = false;
  int64_t manual_ns = 0;  // manual time, read as UTC so no zone shifts it
  int64_t mono_start = 0;
  int64_t virtual_start = 0;
  uint32_t rate = 1;
};
ClockState g_clock;

int64_t RealtimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

uint32_t RateFromEnvironment() {
  const char* text = getenv("VOK_CLOCK_RATE");
  if (!text || !*text) return 1;
  char* end = nullptr;
  unsigned long rate = strtoul(text, &end, 10);
  // strtoul accepts a minus sign and wraps the value, hence the separate test for it; trailing
  // text such as "10x" also gives rate 1.
  if (*end != 0 || text[0] == '-' || rate < 1 || rate > 1000000) return 1;
  return static_cast<uint32_t>(rate);
}

// Today at VOK_CLOCK_START's time of day, or now when unset or unreadable.
int64_t StartFromEnvironment(int64_t now_ns) {
  const char* text = getenv("VOK_CLOCK_START");
  unsigned hour, minute, second;
  char extra;
  // The extra %c catches trailing text: "12:30:00" converts three fields and passes, "12:30:00x"
  // converts four and is refused.
  if (!text || sscanf(text, "%u:%u:%u%c", &hour, &minute, &second, &extra) != 3 || hour > 23 ||
      minute > 59 || second > 59) {
    return now_ns;
  }
  time_t now = static_cast<time_t>(now_ns / kNsPerSecond);
  struct tm local;
  localtime_r(&now, &local);
  local.tm_hour = static_cast<int>(hour);
  local.tm_min = static_cast<int>(minute);
  local.tm_sec = static_cast<int>(second);
  // Makes mktime work out whether summer time holds at the new time of day, which can differ from
  // now.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local)) * kNsPerSecond;
}

void SetUpReal() {
  g_clock.manual = false;
  g_clock.rate = RateFromEnvironment();
  g_clock.mono_start = HostMonotonicNs();
  g_clock.virtual_start = StartFromEnvironment(RealtimeNs());
  g_clock.ready = true;
}

void Ready() {
  if (!g_clock.ready) SetUpReal();
}

struct tm Broken(int64_t ns, uint8_t* hundredths) {
  time_t seconds = static_cast<time_t>(ns / kNsPerSecond);
  struct tm parts;
  if (g_clock.manual) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  if (hundredths) *hundredths = static_cast<uint8_t>((ns % kNsPerSecond) / 10000000);
  return parts;
}

}  // namespace

int64_t HostMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

// Needs no Ready(): before set-up the flag is false, which is also what SetUpReal stores.
bool HostClockIsManual() {
  return g_clock.manual;
}

uint32_t HostClockRate() {
  Ready();
  return g_clock.manual ? 1 : g_clock.rate;
}

int64_t HostClockNowNs() {
  Ready();
  if (g_clock.manual) return g_clock.manual_ns;
  __int128 elapsed = static_cast<__int128>(HostMonotonicNs() - g_clock.mono_start) * g_clock.rate;
  return g_clock.virtual_start + static_cast<int64_t>(elapsed);
}

int64_t HostRealNsUntilNextSecond() {
  if (g_clock.manual) return 0;
  int64_t now = HostClockNowNs();
  int64_t left = kNsPerSecond - now % kNsPerSecond;
  uint32_t rate = HostClockRate();
  // Rounded up so that a sleep of this length does not end just before the change: a full second
  // left at rate 3 gives 333333334 ns.
  return (left + rate - 1) / rate;
}

DosDate GetDate() {
  struct tm parts = Broken(HostClockNowNs(), nullptr);
  return DosDate{static_cast<uint16_t>(parts.tm_year + 1900),
                 static_cast<uint8_t>(parts.tm_mon + 1), static_cast<uint8_t>(parts.tm_mday),
                 static_cast<uint8_t>(parts.tm_wday)};
}

DosTime GetTime() {
  uint8_t hundredths = 0;
  struct tm parts = Broken(HostClockNowNs(), &hundredths);
  return DosTime{static_cast<uint8_t>(parts.tm_hour), static_cast<uint8_t>(parts.tm_min),
                 static_cast<uint8_t>(parts.tm_sec), hundredths};
}

void HostClockManual(DosDate date, DosTime start) {
  struct tm parts = {};
  parts.tm_year = date.year - 1900;
  parts.tm_mon = date.month - 1;
  parts.tm_mday = date.day;
  parts.tm_hour = start.hour;
  parts.tm_min = start.minute;
  parts.tm_sec = start.second;
  // timegm matches the gmtime_r in Broken, so the fields read back as given whatever the zone.
  g_clock.manual_ns = static_cast<int64_t>(timegm(&parts)) * kNsPerSecond +
                      static_cast<int64_t>(start.hundredths) * 10000000;
  g_clock.manual = true;
  g_clock.ready = true;
}

void HostClockAdvance(uint32_t ms) {
  if (g_clock.manual) g_clock.manual_ns += static_cast<int64_t>(ms) * 1000000;
}

// Manual clock only: on to the next change of the second.
void HostClockAdvanceToNextSecond() {
  // Moves on even from an exact second: both 5.0 s and 5.3 s become 6.0 s.
  if (g_clock.manual) g_clock.manual_ns = (g_clock.manual_ns / kNsPerSecond + 1) * kNsPerSecond;
}

// Drops any manual time and reads the environment again, so the virtual clock restarts from its
// starting point.
void HostClockReal() {
  SetUpReal();
}
