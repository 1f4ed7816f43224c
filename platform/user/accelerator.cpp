// Keyboard accelerator tables.
#include <windows.h>

#include "user/accelerator.h"

#include "user/input_state.h"
#include "user/window_proc.h"
#include "user/window_state.h"

using namespace platform::user;

// A function-local static, built on first use, that maps each handle from NewHandle to its own
// copy of the entries.
std::map<HACCEL, std::vector<ACCEL>>& platform::user::AcceleratorTables() {
  static std::map<HACCEL, std::vector<ACCEL>> tables;
  return tables;
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count) {
  if (!entries || count <= 0) return nullptr;
  HACCEL table = NewHandle<HACCEL>();
  AcceleratorTables().emplace(table, std::vector<ACCEL>(entries, entries + count));
  return table;
}

// An unknown or already destroyed handle erases nothing and returns FALSE.
BOOL WINAPI DestroyAcceleratorTable(HACCEL table) {
  return AcceleratorTables().erase(table) ? TRUE : FALSE;
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
  auto& tables = AcceleratorTables();
  auto it = tables.find(table);
  if (!hwnd || !msg || it == tables.end() || !WindowRef(hwnd)) return 0;
  bool key_message = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool char_message = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key_message && !char_message) return 0;
  const KeyState& keys = Input().keys;
  for (const ACCEL& entry : it->second) {
    bool virtual_key = (entry.fVirt & FVIRTKEY) != 0;
    // An entry matches only a message of its own kind, virtual-key entries for
    // WM_KEYDOWN/WM_SYSKEYDOWN and character entries for WM_CHAR/WM_SYSCHAR, and only when its key
    // equals wParam.
    if (virtual_key != key_message || entry.key != msg->wParam) continue;
    // A virtual-key entry matches only with exactly its Shift, Ctrl and Alt held.
    if (virtual_key && (((entry.fVirt & FSHIFT) != 0) != keys.down[VK_SHIFT] ||
                        ((entry.fVirt & FCONTROL) != 0) != keys.down[VK_CONTROL] ||
                        ((entry.fVirt & FALT) != 0) != keys.down[VK_MENU])) {
      continue;
    }
    // A character entry with FALT matches only WM_SYSCHAR, and one without FALT matches only
    // WM_CHAR; Shift and Ctrl are not checked for character entries.
    if (!virtual_key && ((entry.fVirt & FALT) != 0) != (msg->message == WM_SYSCHAR)) continue;
    // The first matching entry in table order wins; the high word 1 marks the command as coming
    // from an accelerator.
    Send(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}
