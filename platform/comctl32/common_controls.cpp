// Common controls. None are used yet, so initialising them only checks the request.
#include "comctl32/common_controls.h"

#include <commctrl.h>

namespace {

DWORD initialised = 0;

}  // namespace

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* request) {
  if (!request || request->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  initialised |= request->dwICC;
  return TRUE;
}

DWORD platform::comctl32::InitialisedCommonControls() { return initialised; }
