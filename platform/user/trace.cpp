// The trace of messages a test driver may ask for.
#include "user/trace.h"

namespace platform::user {

TraceState& Trace() {
  static TraceState trace;
  return trace;
}

void Record(TraceRecord::Kind kind, bool sent, HWND hwnd, UINT message, WPARAM wparam,
            LPARAM lparam, DWORD time) {
  TraceState& trace = Trace();
  if (!trace.tracing) return;
  auto& records = trace.records;
  if (records.size() >= trace.limit) records.erase(records.begin(), records.begin() + 1000);
  records.push_back({kind, sent, hwnd, message, wparam, lparam, time, trace.proc_depth});
}

}  // namespace platform::user
