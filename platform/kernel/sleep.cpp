// Sleep. Time is the display's: the virtual desktop of the tests runs a clock of its own. Each
// sleep is recorded with the timer period in force, as that decides its precision on Windows.
#include "kernel/sleep.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "display/display.h"
#include "winmm/timer_period.h"

namespace {

using platform::kernel::kSleepsKept;
using platform::kernel::SleepRecord;

// The latest sleeps in a ring: `made` counts every sleep, and the next one goes at
// made % kSleepsKept.
struct SleepLog {
  std::mutex mutex;
  std::array<SleepRecord, kSleepsKept> latest{};
  size_t made = 0;
};

SleepLog& Log() {
  static SleepLog* log = new SleepLog();  // lives until the process ends
  return *log;
}

}  // namespace

VOID WINAPI Sleep(DWORD milliseconds) {
  {
    SleepLog& log = Log();
    std::lock_guard lock(log.mutex);
    log.latest[log.made % kSleepsKept] = {milliseconds, platform::winmm::FinestTimerPeriod()};
    ++log.made;
  }
  platform::display::CurrentDisplay().Sleep(milliseconds);
}

std::vector<SleepRecord> platform::kernel::Sleeps() {
  SleepLog& log = Log();
  std::lock_guard lock(log.mutex);
  const size_t kept = std::min(log.made, kSleepsKept);
  std::vector<SleepRecord> sleeps;
  sleeps.reserve(kept);
  for (size_t i = log.made - kept; i < log.made; ++i) sleeps.push_back(log.latest[i % kSleepsKept]);
  return sleeps;
}
