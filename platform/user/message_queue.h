// The threads' message queues. Any thread may post, so each queue has its own lock, and which
// queue belongs to which thread, and which thread to which window, is kept under another.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

namespace platform::user {

class MessageQueue {
 public:
  void Post(const MSG& msg);
  bool Pop(MSG* msg);
  void RemoveFor(HWND hwnd);

 private:
  std::mutex mutex_;
  std::deque<MSG> messages_;
};

DWORD CurrentThread();
std::shared_ptr<MessageQueue> QueueOf(DWORD thread, bool create);
// The queue of the thread that owns a window, from any thread; null for no window.
std::shared_ptr<MessageQueue> QueueOfWindow(HWND hwnd);
// A window's posted messages go to its thread's queue from its creation to its destruction.
void LinkToThread(HWND hwnd, DWORD thread);
void UnlinkFromThread(HWND hwnd);

}  // namespace platform::user
