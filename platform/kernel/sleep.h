// The record of the process's sleeps, which the tests read: each Sleep's length with the finest
// timer period raised while it slept.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace platform::kernel {

struct SleepRecord {
  DWORD milliseconds;
  UINT timer_period;  // 0: none raised
};

// How many of the latest sleeps the record keeps: a process that sleeps on and on does not make
// it grow.
inline constexpr size_t kSleepsKept = 64;

// The latest sleeps, at most kSleepsKept, oldest first.
std::vector<SleepRecord> Sleeps();

}  // namespace platform::kernel
