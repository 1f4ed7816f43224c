// user32's windows and their classes. Only the thread that owns the windows changes them; the
// test driver reads them while that thread waits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"

namespace platform::user {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct ClassTable {
  std::map<std::string, std::shared_ptr<const WindowClass>> by_name;  // by lower-case name
  ATOM last_atom = 0xC000;  // class atoms are never reused while the process lives
};

ClassTable& Classes();

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<const WindowClass> window_class;
  std::string title;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // screen coordinates, frame included
  bool visible = false;
  bool needs_paint = false;
  bool destroying = false;
  DWORD thread = 0;
  // A layered window's picture, as the last UpdateLayeredWindow gave it; until then it shows
  // nothing and takes no input.
  std::shared_ptr<const display::Picture> picture;
};

// The live windows. They are reached only through WindowRef, so that no pointer to one is kept
// where a window procedure could destroy it.
class WindowTable {
 public:
  std::vector<HWND> z_order;  // top to bottom: every live window, once

  void Add(std::unique_ptr<Window> window);
  void Remove(HWND hwnd);

 private:
  friend class WindowRef;
  std::map<HWND, std::unique_ptr<Window>> windows_;
};

WindowTable& Windows();

// A window named by its handle and looked up again at each use. A window procedure may destroy
// any window during a Send, so code that sends keeps a WindowRef across the call, never a
// Window* or Window&: afterwards the reference reads null instead of reaching freed memory.
// Handles are never given twice, so it cannot come to name a later window either.
class WindowRef {
 public:
  WindowRef() = default;
  explicit WindowRef(HWND hwnd) : hwnd_(hwnd) {}

  HWND handle() const { return hwnd_; }
  // The live window, or null.
  Window* get() const;
  explicit operator bool() const { return get() != nullptr; }
  // Only on a reference checked since the last Send: a dead window here stops the process.
  Window& operator*() const;
  Window* operator->() const { return &**this; }

 private:
  HWND hwnd_ = nullptr;
};

// Windows and accelerator tables take their handles from one count, never given twice.
uintptr_t NextHandleValue();

template <typename Handle>
Handle NewHandle() {
  return reinterpret_cast<Handle>(NextHandleValue());
}

}  // namespace platform::user
