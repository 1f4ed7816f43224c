// Where a layered window's picture takes input (layered.cpp).
#pragma once

#include <windows.h>

#include "user/window_state.h"

namespace platform::user {

// Whether a layered window's picture takes input at a screen point.
bool PictureTakesInput(const Window& window, POINT point);

}  // namespace platform::user
