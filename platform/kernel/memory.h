// PrefaultForWrite under its old name, for the callers that still include it from here: it
// lives in os/memory.h.
#pragma once

#include "os/memory.h"

namespace platform::kernel {

using os::PrefaultForWrite;

}  // namespace platform::kernel
