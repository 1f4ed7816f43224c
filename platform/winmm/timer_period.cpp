// The system timer resolution: timeBeginPeriod and timeEndPeriod, kept balanced.
#include "winmm/timer_period.h"

#include <mmsystem.h>

#include <map>
#include <mutex>

namespace {

struct TimerPeriods {
  std::mutex mutex;
  std::map<UINT, int> raised;  // period → calls not yet ended
};

TimerPeriods& Periods() {
  static TimerPeriods* periods = new TimerPeriods();  // lives until the process ends
  return *periods;
}

}  // namespace

// Linux timers already run at a fine resolution; the calls are kept balanced as on Windows,
// where each timeEndPeriod must name the period of a timeBeginPeriod.
MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (period == 0) return TIMERR_NOCANDO;
  TimerPeriods& periods = Periods();
  std::lock_guard lock(periods.mutex);
  ++periods.raised[period];
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  TimerPeriods& periods = Periods();
  std::lock_guard lock(periods.mutex);
  auto it = periods.raised.find(period);
  if (it == periods.raised.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) periods.raised.erase(it);
  return TIMERR_NOERROR;
}

int platform::winmm::OutstandingTimerPeriods() {
  TimerPeriods& periods = Periods();
  std::lock_guard lock(periods.mutex);
  int outstanding = 0;
  for (const auto& [period, count] : periods.raised) outstanding += count;
  return outstanding;
}

UINT platform::winmm::FinestTimerPeriod() {
  TimerPeriods& periods = Periods();
  std::lock_guard lock(periods.mutex);
  return periods.raised.empty() ? 0 : periods.raised.begin()->first;
}
