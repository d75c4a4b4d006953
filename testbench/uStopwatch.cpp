// The stopwatch; see uStopwatch.h.
#include "uStopwatch.h"

#include "uNumberTexts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

// Starting at 1 rather than 0 keeps both divisions by the frequency defined even if a reading is
// asked for before TimerStart has run.
int64_t TimerFrequency = 1;
int64_t TimerStartCount = 0;
int64_t TimerStopCount = 0;

namespace stopwatch_platform {

#ifdef _WIN32
int64_t CounterFrequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}
int64_t CounterNow() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}
#else
int64_t CounterFrequency() { return 1000000000; }
int64_t CounterNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The cast comes before the multiplication, so the seconds are scaled in 64 bits even where
  // time_t is narrower.
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
#endif

}  // namespace stopwatch_platform

void TimerStart() {
  TimerFrequency = stopwatch_platform::CounterFrequency();
  TimerStartCount = stopwatch_platform::CounterNow();
}

int64_t TimerElapsedMs() {
  // The stop count stays in the module variable because TimerElapsedStr formats it later without
  // reading the counter; called earlier, it would use the previous stop.
  TimerStopCount = stopwatch_platform::CounterNow();
  const int64_t counts = TimerStopCount - TimerStartCount;
  // Split so that counts * 1000 cannot overflow; equal to the truncating
  // quotient (counts * 1000) / frequency for non-negative counts.
  return counts / TimerFrequency * 1000 + counts % TimerFrequency * 1000 / TimerFrequency;
}

std::string TimerElapsedStr() {
  const double seconds = double(TimerStopCount - TimerStartCount) / double(TimerFrequency);
  return FloatToGroupedStr(seconds, 2) + " s";
}
