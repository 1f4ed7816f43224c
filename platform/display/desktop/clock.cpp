// The system's monotonic clock for the desktop backends.
#include "display/desktop/clock.h"

#include <errno.h>
#include <time.h>

namespace platform::display::desktop {

// Seconds and nanoseconds are folded into milliseconds and cut to 32 bits, so the value wraps
// about every 49.7 days.
uint32_t SystemMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void SleepSystem(uint32_t milliseconds) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
  // Both parts are below one second, so one carry is enough: 0.9 s of nanoseconds plus 300 ms
  // becomes one more second and 0.2 s.
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  // The deadline is absolute, so a wait restarted after a signal sleeps only for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace platform::display::desktop
