// The button map of the desktop backends.
#include "display/desktop/pointer.h"

#include <linux/input-event-codes.h>

namespace platform::display::desktop {
namespace {

// Each row ties one Button to its X core button number and its Linux input code, so both lookups
// read the same table.
struct ButtonCodes {
  Button button;
  unsigned x_number;
  uint32_t input_code;
};

// Only three buttons are listed. Any other number or code, such as the X wheel's 4 and 5, matches
// no row and gives none.
constexpr ButtonCodes kButtons[] = {
    {Button::kLeft, 1, BTN_LEFT},
    {Button::kMiddle, 2, BTN_MIDDLE},
    {Button::kRight, 3, BTN_RIGHT},
};

}  // namespace

std::optional<Button> ButtonOfX(unsigned number) {
  for (const ButtonCodes& codes : kButtons) {
    if (codes.x_number == number) return codes.button;
  }
  return std::nullopt;
}

std::optional<Button> ButtonOfInputCode(uint32_t code) {
  for (const ButtonCodes& codes : kButtons) {
    if (codes.input_code == code) return codes.button;
  }
  return std::nullopt;
}

}  // namespace platform::display::desktop
