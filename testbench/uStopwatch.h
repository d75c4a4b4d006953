// The stopwatch of the timed commands.
//
// It counts in the ticks of the platform's high-resolution counter: the
// performance counter on Windows, the monotonic clock in nanoseconds
// elsewhere. The three counts are module-level and keep their values between
// measurements.
#pragma once

#include <cstdint>
#include <string>

extern int64_t TimerFrequency;   // counts per second, read afresh at each start
extern int64_t TimerStartCount;
extern int64_t TimerStopCount;

// Begins a measurement.
void TimerStart();
// Ends the measurement; the elapsed whole milliseconds (truncated).
int64_t TimerElapsedMs();
// The last ended measurement as seconds: two decimals, thousands grouping,
// the separators of FormatSettings, then " s" ("0.00 s", "1,234.50 s").
std::string TimerElapsedStr();

// The platform layer under the stopwatch.
namespace stopwatch_platform {
int64_t CounterFrequency();
int64_t CounterNow();
}  // namespace stopwatch_platform
