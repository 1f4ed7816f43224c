// Sleep. Time is the display's: the virtual desktop of the tests runs a clock of its own.
#include <windows.h>

#include <mutex>
#include <vector>

#include "display/display.h"
#include "kernel/process.h"
#include "winmm/timer_period.h"

namespace {

struct SleepLog {
  std::mutex mutex;
  std::vector<platform::kernel::SleepRecord> sleeps;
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
    log.sleeps.push_back({milliseconds, platform::winmm::FinestTimerPeriod()});
  }
  platform::display::CurrentDisplay().Sleep(milliseconds);
}

std::vector<platform::kernel::SleepRecord> platform::kernel::Sleeps() {
  SleepLog& log = Log();
  std::lock_guard lock(log.mutex);
  return log.sleeps;
}
