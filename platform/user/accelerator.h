// Keyboard accelerator tables by handle (accelerator.cpp).
#pragma once

#include <windows.h>

#include <map>
#include <vector>

namespace platform::user {

std::map<HACCEL, std::vector<ACCEL>>& AcceleratorTables();

}  // namespace platform::user
