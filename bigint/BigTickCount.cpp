// The system tick count, the one platform call of the library.
#include "BigTickCount.h"

#if defined(_WIN32)
// <windows.h> would define min and max as macros over std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif

namespace bigint_detail {

uint64_t SystemTickCountMs() {
#if defined(_WIN32)
  return static_cast<uint64_t>(GetTickCount64());
#else
  // The boot-time clock keeps counting while the machine sleeps, as the
  // Windows tick count does; the monotonic clock would not.
  timespec ts{};
#if defined(CLOCK_BOOTTIME)
  clock_gettime(CLOCK_BOOTTIME, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
#endif
}

}  // namespace bigint_detail
