// The wait for the compositor or a wake, and the seat's pointer and keyboard turned into the
// layer's raw input: pointer positions as screen points, buttons, keys through the compositor's
// keymap, and the keyboard focus.
#include <errno.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "display/wayland/wayland_backend.h"

namespace platform::display::wayland {

std::optional<RawInput> WaylandDisplay::PollInput() {
  Commit();
  if (pending_.empty()) {
    Dispatch();
    ReadAvailable();
  }
  return pending_.Pop();
}

void WaylandDisplay::WaitForInput() {
  for (;;) {
    Commit();
    if (!pending_.empty() || wake_.Take()) return;
    while (wl_display_prepare_read(display_) != 0) Dispatch();
    if (!pending_.empty() || CommitWanted()) {
      wl_display_cancel_read(display_);
      continue;
    }
    Flush();
    // Sleeps until the compositor or another thread speaks: nothing else wakes the band.
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[0].revents != 0) {
      if (wl_display_read_events(display_) < 0) EndOnLostDisplay();
    } else {
      wl_display_cancel_read(display_);
    }
    Dispatch();
  }
}

void WaylandDisplay::Wake() { wake_.Wake(); }

void WaylandDisplay::Push(RawInput input) {
  input.time = Now();
  pending_.Push(input);
}

void WaylandDisplay::OnSeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
  WaylandDisplay& self = Self(data);
  self.seat_capabilities_ = capabilities;
}

// NOTE: the pointer and the keyboard are asked for once no window waits for the commit that
// first shows it: KWin makes the keyboard's keymap as it takes the request, and a window's
// first picture need not wait behind it. The compositor tells a device that comes later where
// its focus already is.
void WaylandDisplay::UseSeatDevices() {
  if (!seat_capabilities_) return;
  for (const auto& [id, surface] : surfaces_) {
    if (surface->life.unshown()) return;
  }
  const uint32_t capabilities = *std::exchange(seat_capabilities_, std::nullopt);
  bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (pointer && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_) {
    wl_pointer_release(pointer_);
    pointer_ = nullptr;
    pointer_surface_ = nullptr;
  }
  if (keyboard && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
}

const wl_seat_listener WaylandDisplay::kSeatListener = {
    .capabilities = OnSeatCapabilities,
    .name = [](void*, wl_seat*, const char*) {},
};

// Pointer positions come relative to the surface's top-left corner where the compositor has it.
void WaylandDisplay::PointerAt(wl_fixed_t x, wl_fixed_t y) {
  frame_spoke_ = true;
  if (!pointer_surface_) return;
  local_ = {static_cast<int>(std::floor(wl_fixed_to_double(x))),
            static_cast<int>(std::floor(wl_fixed_to_double(y)))};
  const Point corner = pointer_surface_->shown;
  point_ = {corner.x + local_.x, corner.y + local_.y};
  Push({.kind = Kind::kPointerMove, .point = point_});
}

// NOTE: compositors leave out a motion whose position on the surface equals the last one
// sent, and send the frame alone: when the surface moved with the pointer (as a carried window
// does), the pointer has moved on the screen all the same. A frame without a position puts the
// pointer at the last position on the surface, from the surface's place now.
void WaylandDisplay::OnPointerFrame(void* data, wl_pointer*) {
  WaylandDisplay& self = Self(data);
  const bool spoke = std::exchange(self.frame_spoke_, false);
  if (spoke || !self.pointer_surface_) return;
  const Point corner = self.pointer_surface_->shown;
  const Point now{corner.x + self.local_.x, corner.y + self.local_.y};
  if (now == self.point_) return;
  self.point_ = now;
  self.Push({.kind = Kind::kPointerMove, .point = now});
}

void WaylandDisplay::OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                                    wl_fixed_t x, wl_fixed_t y) {
  WaylandDisplay& self = Self(data);
  self.pointer_surface_ = self.Owner(surface);
  self.enter_serial_ = serial;
  self.frame_spoke_ = true;
  self.cursor_shown_ = false;
  self.ShowCursor();
  self.PointerAt(x, y);
}

void WaylandDisplay::OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
  Self(data).pointer_surface_ = nullptr;
}

void WaylandDisplay::OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x,
                                     wl_fixed_t y) {
  Self(data).PointerAt(x, y);
}

void WaylandDisplay::OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t code,
                                     uint32_t state) {
  WaylandDisplay& self = Self(data);
  self.frame_spoke_ = true;
  Surface* surface = self.pointer_surface_;
  if (!surface) return;
  const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
  // A press on a surface that asks for no keyboard asks for it (OnKeyboardEnter).
  if (pressed) surface->life.Pressed(self.OnDemandKeys());
  if (std::optional<Button> button = desktop::ButtonOfInputCode(code)) {
    self.Push({.kind = pressed ? Kind::kButtonDown : Kind::kButtonUp,
               .point = self.point_,
               .button = *button});
  }
}

const wl_pointer_listener WaylandDisplay::kPointerListener = {
    .enter = OnPointerEnter,
    .leave = OnPointerLeave,
    .motion = OnPointerMotion,
    .button = OnPointerButton,
    .axis = [](void* data, wl_pointer*, uint32_t, uint32_t,
               wl_fixed_t) { Self(data).frame_spoke_ = true; },
    .frame = OnPointerFrame,
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

void WaylandDisplay::OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd,
                              uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      Self(data).keys_.SetKeymap(std::string_view(static_cast<const char*>(text), size));
      munmap(text, size);
    }
  }
  close(fd);
}

// NOTE: sway 1.7 treats a layer surface that takes the keyboard on demand as one that takes
// it exclusively: whenever it gives the keyboard to a window (the user pressed it, or it
// opened), it gives it straight back to the surface. The keyboard leaves the surface and
// comes back with the pointer elsewhere, where a press on the surface brings it with the
// pointer over it. Given back so, the surface asks for no keyboard, and the compositor
// leaves it to that window; a press on the surface asks for it again (OnPointerButton),
// which sway 1.7 grants with the commit.
void WaylandDisplay::OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface,
                                     wl_array*) {
  WaylandDisplay& self = Self(data);
  Surface* ours = self.Owner(surface);
  if (!ours) return;
  if (!ours->life.KeyboardEntered(self.pointer_surface_ == ours)) return;
  self.Push({.kind = Kind::kFocusIn, .surface = ours->id});
}

void WaylandDisplay::OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
  WaylandDisplay& self = Self(data);
  if (Surface* ours = self.Owner(surface)) {
    ours->life.KeyboardLeft();
    self.Push({.kind = Kind::kFocusOut, .surface = ours->id});
  }
}

void WaylandDisplay::OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
                           uint32_t state) {
  WaylandDisplay& self = Self(data);
  bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  for (const KeyInput& input : self.keys_.Key(key, down)) {
    self.Push({.kind = down ? Kind::kKeyDown : Kind::kKeyUp, .key = input});
  }
}

void WaylandDisplay::OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                                 uint32_t latched, uint32_t locked, uint32_t group) {
  Self(data).keys_.SetModifiers(depressed, latched, locked, group);
}

// NOTE: the compositor does not repeat held keys and leaves it to clients; the first press
// is all the layer's programs act on, so held keys do not repeat here.
const wl_keyboard_listener WaylandDisplay::kKeyboardListener = {
    .keymap = OnKeymap,
    .enter = OnKeyboardEnter,
    .leave = OnKeyboardLeave,
    .key = OnKey,
    .modifiers = OnModifiers,
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

}  // namespace platform::display::wayland
