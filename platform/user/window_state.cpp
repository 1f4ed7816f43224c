// The windows, their classes and the count their handles come from.
#include <cstdio>
#include <cstdlib>

#include "user/window_state.h"

namespace platform::user {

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

void WindowTable::Remove(HWND hwnd) {
  std::erase(z_order, hwnd);
  windows_.erase(hwnd);
}

// A fresh map lookup on each call, so a destroyed window reads as null.
Window* WindowRef::get() const {
  auto& windows = Windows().windows_;
  auto it = windows.find(hwnd_);
  return it == windows.end() ? nullptr : it->second.get();
}

// Dereferencing a dead window prints its handle to stderr and aborts, rather than return a
// reference to nothing.
Window& WindowRef::operator*() const {
  Window* window = get();
  if (!window) {
    std::fprintf(stderr, "user32: window %p used after it was destroyed\n",
                 static_cast<void*>(hwnd_));
    std::abort();
  }
  return *window;
}

// A static counter stepped by 0x10, so handles run 0x10020, 0x10030 and onward, and none is given
// twice.
uintptr_t NextHandleValue() {
  static uintptr_t last = 0x10010;
  last += 0x10;
  return last;
}

}  // namespace platform::user
