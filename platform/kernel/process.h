// The process: its entry and its end.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace platform::kernel {

// Runs a program's entry as the process's main routine; its return value ends the process.
[[noreturn]] void RunProcess(const std::function<int()>& entry);

// What ExitProcess does once the process is to end. The default ends the real process; a test
// harness that hosts the program may report the ending instead. The handler must not return.
using ExitHandler = void (*)(UINT code);
void SetExitHandler(ExitHandler handler);

// Each Sleep the process made, in order, with the finest timer period raised while it slept
// (0: none).
struct SleepRecord {
  DWORD milliseconds;
  UINT timer_period;
};
std::vector<SleepRecord> Sleeps();

}  // namespace platform::kernel
