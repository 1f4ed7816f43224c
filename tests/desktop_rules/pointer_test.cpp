// The desktop backends' button map: the three buttons by their X numbers and by the Linux input
// codes a Wayland seat reports, and nothing for the buttons beside them.
#include "display/desktop/pointer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace stripband::testing {
namespace {

using platform::display::Button;

TEST(ButtonMap, LeftRightAndMiddleOnlyOnEitherDesktop) {
  struct Case {
    uint32_t code;
    std::optional<Button> x, input_code;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},        {1, Button::kLeft, std::nullopt},
      {2, Button::kMiddle, std::nullopt},     {3, Button::kRight, std::nullopt},
      {4, std::nullopt, std::nullopt},                                               // the wheel
      {0x10F, std::nullopt, std::nullopt},    {0x110, std::nullopt, Button::kLeft},  // BTN_LEFT
      {0x111, std::nullopt, Button::kRight},                                         // BTN_RIGHT
      {0x112, std::nullopt, Button::kMiddle},                                        // BTN_MIDDLE
      {0x113, std::nullopt, std::nullopt},                                           // BTN_SIDE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    EXPECT_EQ(platform::display::desktop::ButtonOfX(c.code), c.x);
    EXPECT_EQ(platform::display::desktop::ButtonOfInputCode(c.code), c.input_code);
  }
}

}  // namespace
}  // namespace stripband::testing
