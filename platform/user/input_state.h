// user32's input state: which window is active and has the focus, and the pointer, the keys and
// the mouse capture as the thread last saw them, with the functions that change it. Only the
// thread that owns the windows changes it; the test driver reads it while that thread waits.
#pragma once

#include <windows.h>

#include "display/display.h"

namespace platform::user {

// Activation and keyboard focus (activation.cpp).
struct ActivationState {
  HWND active = nullptr;
  HWND focus = nullptr;
};

ActivationState& Activation();

void ActivateWindow(HWND hwnd, WORD how);
void DeactivateAll(HWND next);
void SetFocusTo(HWND hwnd);

struct KeyState {
  bool down[256] = {};
  bool toggled[256] = {};
  // The character the layout gave with the last press of each key, for TranslateMessage.
  display::KeyInput last_press[256] = {};
};

struct ClickRecord {
  HWND hwnd = nullptr;
  UINT message = 0;  // the button-down message of the previous press
  DWORD time = 0;
  POINT point{};
};

// The pointer, the keys and who holds the mouse (input.cpp).
struct InputState {
  HWND capture = nullptr;
  HWND sizing = nullptr;  // the window whose resize loop is running, if any
  POINT pointer{};
  bool pointer_seen = false;  // the display has reported the pointer at least once
  // A window moved, resized, appeared or went away: the window under a still pointer gets a
  // mouse move for the pointer's unchanged place, as if the pointer had moved.
  bool pointer_moved_under = false;
  KeyState keys;
  ClickRecord last_click;
};

InputState& Input();

// The one writer of the pointer and the keys from raw input, which both message pumps (the
// thread's, through MessageFromInput, and the resize loop's) call first for every input they
// take; answers whether the key or button was down before (input.cpp).
bool NoteInput(const display::RawInput& input);
// Raw input to messages, after NoteInput (input.cpp). False when the input makes no message.
bool MessageFromInput(const display::RawInput& input, MSG* msg);
// The resize loop of SC_SIZE (size_loop.cpp).
void RunSizeLoop(HWND hwnd, int edge);

}  // namespace platform::user
