// The threads' message queues, and which queue belongs to which thread and window.
#include "user/message_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "display/display.h"

namespace platform::user {
namespace {

// Which queue belongs to which thread, and which thread to which window.
struct ThreadQueues {
  // One lock guards both maps, so a window's thread and that thread's queue are looked up
  // together.
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<MessageQueue>> by_thread;
  std::map<HWND, DWORD> window_threads;
};

ThreadQueues& Queues() {
  static ThreadQueues queues;
  return queues;
}

}  // namespace

DWORD CurrentThread() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// With create false, a thread that has no queue yet gets null, so PostThreadMessageA to it fails.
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

// Null when the window was never linked, or was unlinked, or its thread has no queue yet.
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

// The lock is released before Wake, so the woken thread's Pop does not wait on it; Wake ends a
// WaitForInput in GetMessageA or the size loop.
void MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(msg);
  }
  display::CurrentDisplay().Wake();
}

// Messages come out in the order they were posted.
bool MessageQueue::Pop(MSG* msg) {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return false;
  *msg = messages_.front();
  messages_.pop_front();
  return true;
}

// Drops every queued message addressed to the window, leaving the others in their order.
void MessageQueue::RemoveFor(HWND hwnd) {
  std::lock_guard lock(mutex_);
  std::erase_if(messages_, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
}

}  // namespace platform::user
