// winmm's timer periods as the rest of the layer and the tests read them.
#pragma once

#include <windows.h>

namespace platform::winmm {

// Timer periods raised by timeBeginPeriod and not yet restored.
int OutstandingTimerPeriods();
// The finest period raised now, 0 when none is.
UINT FinestTimerPeriod();

}  // namespace platform::winmm
