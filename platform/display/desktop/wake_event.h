// The wake-up of a desktop backend's wait: another thread's Wake ends the poll that waits on
// the server's connection and on this descriptor.
#pragma once

#include <optional>

namespace platform::display::desktop {

// An eventfd that counts wakes until they are taken. Move-only: it owns its descriptor.
class WakeEvent {
 public:
  // Empty when the system gives no descriptor.
  static std::optional<WakeEvent> Open();

  WakeEvent(WakeEvent&& other) noexcept;
  WakeEvent& operator=(WakeEvent&& other) noexcept;
  ~WakeEvent();

  // Any thread: makes the descriptor readable until the wakes are taken.
  void Wake();
  // Whether any Wake came since the last take; never blocks.
  bool Take();
  // For poll: readable while a wake is waiting.
  int fd() const { return fd_; }

 private:
  explicit WakeEvent(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform::display::desktop
