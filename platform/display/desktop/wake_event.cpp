// The wake-up of a desktop backend's wait, as an eventfd.
#include "display/desktop/wake_event.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace platform::display::desktop {

std::optional<WakeEvent> WakeEvent::Open() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return WakeEvent(fd);
}

WakeEvent::WakeEvent(WakeEvent&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WakeEvent& WakeEvent::operator=(WakeEvent&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::Wake() {
  uint64_t one = 1;
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeEvent::Take() {
  // Non-blocking: with no wake waiting the read fails at once.
  uint64_t count = 0;
  return read(fd_, &count, sizeof count) == sizeof count && count > 0;
}

}  // namespace platform::display::desktop
