// comctl32's state as the leak checks and the tests read it.
#pragma once

#include <windows.h>

namespace platform::comctl32 {

// The classes InitCommonControlsEx was asked for, 0 before any call.
DWORD InitialisedCommonControls();

}  // namespace platform::comctl32
