// The system's monotonic clock in milliseconds, as the desktop backends and the stand-in for no
// display give it for Now and Sleep (the headless desktop runs a clock of its own). Built with
// the layer itself, since the stand-in is there in every build.
#pragma once

#include <cstdint>

namespace platform::display::desktop {

// Milliseconds of the monotonic clock, wrapping as GetTickCount's do.
uint32_t SystemMilliseconds();
// Sleeps that long on the monotonic clock, through signals.
void SleepSystem(uint32_t milliseconds);

}  // namespace platform::display::desktop
