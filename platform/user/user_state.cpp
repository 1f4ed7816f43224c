// The parts of user32's state that more than one file changes, and the helpers every part
// shares: window lookup, the message queues, calling a window procedure, and keeping the
// display's surfaces in step with the windows.
#include "user/user_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "user/message_queue.h"
#include "user/surface.h"
#include "user/trace.h"

namespace platform::user {
namespace {

// Which queue belongs to which thread, and which thread to which window.
struct ThreadQueues {
  // Guards both maps. Every function below that reads or changes them holds it, so any thread can
  // look up a queue.
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<MessageQueue>> by_thread;
  // Owning thread of each window. A window missing here has no queue as far as QueueOfWindow is
  // concerned.
  std::map<HWND, DWORD> window_threads;
};

// A function-local static, built on its first call, so the maps exist before any use whatever
// order the files' statics are initialized in.
ThreadQueues& Queues() {
  static ThreadQueues queues;
  return queues;
}

}  // namespace

ClassTable& Classes() {
  static ClassTable classes;
  return classes;
}

WindowTable& Windows() {
  static WindowTable windows;
  return windows;
}

void WindowTable::Add(std::unique_ptr<Window> window) {
  HWND hwnd = window->handle;
  windows_.emplace(hwnd, std::move(window));
}

// Drops the handle from z_order before freeing the window, so z_order keeps naming only live
// windows. An unknown handle changes nothing.
void WindowTable::Remove(HWND hwnd) {
  std::erase(z_order, hwnd);
  windows_.erase(hwnd);
}

// Looks the handle up afresh on every call, so a window destroyed since the WindowRef was made
// reads as null.
Window* WindowRef::get() const {
  auto& windows = Windows().windows_;
  auto it = windows.find(hwnd_);
  return it == windows.end() ? nullptr : it->second.get();
}

Window& WindowRef::operator*() const {
  Window* window = get();
  if (!window) {
    std::fprintf(stderr, "user32: window %p used after it was destroyed\n",
                 static_cast<void*>(hwnd_));
    std::abort();
  }
  return *window;
}

// Steps by 0x10 from 0x10010: the first call returns 0x10020 and the next 0x10030.
uintptr_t NextHandleValue() {
  static uintptr_t last = 0x10010;
  last += 0x10;
  return last;
}

DWORD CurrentThread() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// With create false, an unknown thread gets null rather than a new empty queue.
std::shared_ptr<MessageQueue> QueueOf(DWORD thread, bool create) {
  ThreadQueues& queues = Queues();
  std::lock_guard lock(queues.mutex);
  auto it = queues.by_thread.find(thread);
  if (it != queues.by_thread.end()) return it->second;
  if (!create) return nullptr;
  auto queue = std::make_shared<MessageQueue>();
  queues.by_thread.emplace(thread, queue);
  return queue;
}

// Goes from window to owning thread, then from thread to queue, under one lock. It returns null if
// either lookup misses.
std::shared_ptr<MessageQueue> QueueOfWindow(HWND hwnd) {
  ThreadQueues& queues = Queues();
  std::lock_guard lock(queues.mutex);
  auto owner = queues.window_threads.find(hwnd);
  if (owner == queues.window_threads.end()) return nullptr;
  auto it = queues.by_thread.find(owner->second);
  return it == queues.by_thread.end() ? nullptr : it->second;
}

void LinkToThread(HWND hwnd, DWORD thread) {
  ThreadQueues& queues = Queues();
  std::lock_guard lock(queues.mutex);
  queues.window_threads[hwnd] = thread;
}

void UnlinkFromThread(HWND hwnd) {
  ThreadQueues& queues = Queues();
  std::lock_guard lock(queues.mutex);
  queues.window_threads.erase(hwnd);
}

void MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(msg);
  }
  // Wake runs after the lock is released, when the message is already in the queue for whoever the
  // wake rouses.
  display::CurrentDisplay().Wake();
}

bool MessageQueue::Pop(MSG* msg) {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return false;
  *msg = messages_.front();
  messages_.pop_front();
  return true;
}

void MessageQueue::RemoveFor(HWND hwnd) {
  std::lock_guard lock(mutex_);
  // Drops every queued message for the handle, so none of them is dispatched after the window is
  // gone.
  std::erase_if(messages_, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
}

TraceState& Trace() {
  static TraceState trace;
  return trace;
}

void Record(TraceRecord::Kind kind, bool sent, HWND hwnd, UINT message, WPARAM wparam,
            LPARAM lparam, DWORD time) {
  TraceState& trace = Trace();
  if (!trace.tracing) return;
  auto& records = trace.records;
  // Once the buffer holds limit records, the oldest 1000 go at once, so the cost of shifting the
  // vector is paid once per thousand records.
  if (records.size() >= trace.limit) records.erase(records.begin(), records.begin() + 1000);
  // proc_depth is read before CallProc raises it. A depth of 0 marks a top-level delivery, and 1
  // marks a send made from inside a window procedure.
  records.push_back({kind, sent, hwnd, message, wparam, lparam, time, trace.proc_depth});
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool sent) {
  const WindowRef window(hwnd);
  if (!window) return 0;
  WNDPROC proc = window->window_class->proc;
  Record(TraceRecord::Kind::kDelivered, sent, hwnd, message, wparam, lparam,
         display::CurrentDisplay().Now());
  uint32_t& depth = Trace().proc_depth;
  ++depth;
  // After the call, only the saved proc pointer and the trace depth are touched, since the
  // procedure may have destroyed its window.
  LRESULT result = proc(hwnd, message, wparam, lparam);
  --depth;
  return result;
}

int FrameThickness(DWORD style) {
  return (style & WS_THICKFRAME) ? display::CurrentDisplay().GetMetrics().frame : 0;
}

RECT ClientRectOnScreen(const Window& window) {
  int frame = FrameThickness(window.style);
  RECT client{window.rect.left + frame, window.rect.top + frame, window.rect.right - frame,
              window.rect.bottom - frame};
  // Clamps so that a window narrower than two frames gets an empty client area rather than a
  // negative one. Left 0, right 10 and a frame of 6 give left 6 and right 4, clamped to 6.
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

void SyncSurface(const Window& window) {
  display::SurfaceState surface{
      .rect = {window.rect.left, window.rect.top, window.rect.right, window.rect.bottom},
      .visible = window.visible,
      .topmost = (window.ex_style & WS_EX_TOPMOST) != 0,
      .layered = (window.ex_style & WS_EX_LAYERED) != 0};
  display::CurrentDisplay().UpdateSurface(SurfaceOf(window.handle), surface);
}

void SyncStacking() {
  // The stacking the display was last told, and room to tell it again without allocating.
  static std::vector<HWND> shown_stack;
  static std::vector<display::SurfaceId> stack_ids;
  const std::vector<HWND>& z_order = Windows().z_order;
  // Returns early when the z-order equals what the display last got, so an unchanged stacking
  // costs no Restack.
  if (z_order == shown_stack) return;
  shown_stack = z_order;
  stack_ids.clear();
  for (HWND hwnd : z_order) stack_ids.push_back(SurfaceOf(hwnd));
  display::CurrentDisplay().Restack(stack_ids);
}

}  // namespace platform::user
