// The system's monotonic clock in milliseconds, as the desktop backends give it for Now and
// Sleep (the headless desktop runs a clock of its own).
#pragma once

#include <cstdint>

namespace platform::display {

// Milliseconds of the monotonic clock, wrapping as GetTickCount's do.
uint32_t SystemMilliseconds();
// Sleeps that long on the monotonic clock, through signals.
void SleepSystem(uint32_t milliseconds);

}  // namespace platform::display
