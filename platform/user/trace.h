// The record of messages a test driver may ask for, and the depth of window procedure calls
// each record carries.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::user {

// One record per message that reached a window procedure or left GetMessageA.
struct TraceRecord {
  enum class Kind : uint32_t { kDelivered, kRetrieved };
  Kind kind;
  bool sent;  // kDelivered: sent (inside another call) rather than dispatched from the queue
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD time;
  // Window procedure calls under way when this one began: 0 for a call made straight from the
  // thread's own code (its loop, or a function it called outside any window procedure).
  uint32_t depth;
};

struct TraceState {
  // Off unless a test driver asks for it: a real program has no use for the record.
  bool tracing = false;
  std::vector<TraceRecord> records;
  size_t limit = 200000;
  uint32_t proc_depth = 0;  // window procedure calls under way on the owning thread
};

TraceState& Trace();

void Record(TraceRecord::Kind kind, bool sent, HWND hwnd, UINT message, WPARAM wparam,
            LPARAM lparam, DWORD time);

}  // namespace platform::user
