// The queue of raw input of the desktop backends.
#include "display/desktop/input_queue.h"

namespace platform::display::desktop {

void InputQueue::Push(const RawInput& input) {
  // Only the newest entry is checked, so move, button down, move keeps all three entries.
  if (input.kind == RawInput::Kind::kPointerMove && EndsWithMove()) {
    inputs_.back() = input;
    return;
  }
  inputs_.push_back(input);
}

// Inputs come out oldest first, and an empty queue gives none.
std::optional<RawInput> InputQueue::Pop() {
  if (inputs_.empty()) return std::nullopt;
  RawInput input = inputs_.front();
  inputs_.pop_front();
  return input;
}

bool InputQueue::EndsWithMove() const {
  return !inputs_.empty() && inputs_.back().kind == RawInput::Kind::kPointerMove;
}

}  // namespace platform::display::desktop
