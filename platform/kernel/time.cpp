// Sleep and the system timer resolution. Time is the display's: the virtual desktop of the
// tests runs a clock of its own.
#include <windows.h>
#include <mmsystem.h>

#include <map>
#include <mutex>
#include <vector>

#include "display/display.h"
#include "kernel/process.h"

namespace {

struct TimerState {
  std::mutex mutex;
  std::map<UINT, int> raised;  // period → calls not yet ended
  std::vector<platform::kernel::SleepRecord> sleeps;
};

TimerState& Timers() {
  static TimerState* state = new TimerState();  // lives until the process ends
  return *state;
}

}  // namespace

VOID WINAPI Sleep(DWORD milliseconds) {
  {
    TimerState& timers = Timers();
    std::lock_guard lock(timers.mutex);
    UINT finest = timers.raised.empty() ? 0 : timers.raised.begin()->first;
    timers.sleeps.push_back({milliseconds, finest});
  }
  platform::display::CurrentDisplay().Sleep(milliseconds);
}

// Linux timers already run at a fine resolution; the calls are kept balanced as on Windows,
// where each timeEndPeriod must name the period of a timeBeginPeriod.
MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (period == 0) return TIMERR_NOCANDO;
  TimerState& timers = Timers();
  std::lock_guard lock(timers.mutex);
  ++timers.raised[period];
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  TimerState& timers = Timers();
  std::lock_guard lock(timers.mutex);
  auto it = timers.raised.find(period);
  if (it == timers.raised.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) timers.raised.erase(it);
  return TIMERR_NOERROR;
}

int platform::kernel::OutstandingTimerPeriods() {
  TimerState& timers = Timers();
  std::lock_guard lock(timers.mutex);
  int outstanding = 0;
  for (const auto& [period, count] : timers.raised) outstanding += count;
  return outstanding;
}

std::vector<platform::kernel::SleepRecord> platform::kernel::Sleeps() {
  TimerState& timers = Timers();
  std::lock_guard lock(timers.mutex);
  return timers.sleeps;
}
