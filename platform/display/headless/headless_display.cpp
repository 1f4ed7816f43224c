// The virtual desktop: surfaces kept in memory, input queued by the driver's thread, a clock
// that moves only when told, and the screen composed from the surfaces' pictures.
#include "display/headless/headless_display.h"

#include <windows.h>

#include <algorithm>

#include "display/headless/headless_keyboard.h"

namespace platform::display {

// Packs the screen's size into one 64-bit word, width in the high half and height in the low, so
// GetMetrics can read both with one atomic load. For example, 1920 × 1080 is stored as (1920 <<
// 32) | 1080.
HeadlessDisplay::HeadlessDisplay(HeadlessSettings settings)
    : settings_(std::move(settings)),
      screen_size_(uint64_t(uint32_t(settings_.metrics.screen_width)) << 32 |
                   uint32_t(settings_.metrics.screen_height)),
      now_(settings_.start_time),
      foreground_other_(settings_.foreground_other) {}

// The settings never change after construction and the screen's size is atomic, so reading
// them needs no lock; ComposeScreen asks for them under the mutex.
Metrics HeadlessDisplay::GetMetrics() {
  // Starts from the fixed settings and then replaces the size with the live one, which
  // ChangeScreen may have altered since construction.
  Metrics metrics = settings_.metrics;
  const uint64_t size = screen_size_;
  metrics.screen_width = static_cast<int>(size >> 32);
  metrics.screen_height = static_cast<int>(size & 0xFFFFFFFF);
  return metrics;
}

// A refused surface leaves the maps and the stack untouched, so the program sees the refusal as a
// failed creation and nothing else.
bool HeadlessDisplay::CreateSurface(SurfaceId id, const SurfaceState& state) {
  std::lock_guard lock(mutex_);
  if (settings_.refuse_surfaces) return false;
  surfaces_[id] = state;
  // stack_ is kept top first, the order Restack gives and Surfaces returns, so a new surface goes
  // on top.
  stack_.insert(stack_.begin(), id);
  return true;
}

void HeadlessDisplay::UpdateSurface(SurfaceId id, const SurfaceState& state) {
  std::lock_guard lock(mutex_);
  // An id that was never created, or was already destroyed, is ignored rather than added.
  if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second = state;
}

void HeadlessDisplay::DestroySurface(SurfaceId id) {
  std::lock_guard lock(mutex_);
  surfaces_.erase(id);
  pictures_.erase(id);
  icons_.erase(id);
  std::erase(stack_, id);
  // Focus 0 means no surface of ours has the keyboard, so InjectKey then drops keys instead of
  // sending them to a surface that no longer exists.
  if (focus_ == id) focus_ = 0;
}

void HeadlessDisplay::SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) {
  std::lock_guard lock(mutex_);
  // A picture for an unknown id is dropped, so pictures_ never holds entries that DestroySurface
  // would not erase.
  if (surfaces_.contains(id)) pictures_[id] = std::move(picture);
}

void HeadlessDisplay::SetIcon(SurfaceId id, std::shared_ptr<const Picture> icon) {
  std::lock_guard lock(mutex_);
  if (surfaces_.contains(id)) icons_[id] = std::move(icon);
}

std::shared_ptr<const Picture> HeadlessDisplay::SurfaceIcon(SurfaceId id) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

void HeadlessDisplay::Restack(std::span<const SurfaceId> top_to_bottom) {
  std::lock_guard lock(mutex_);
  // Replaces the whole order. Surfaces and ComposeScreen look each listed id up with at(), which
  // throws std::out_of_range for an id that was not created.
  stack_.assign(top_to_bottom.begin(), top_to_bottom.end());
}

void HeadlessDisplay::Activate(SurfaceId id) {
  std::lock_guard lock(mutex_);
  focus_ = id;
  // Taking the foreground for ourselves means no other program's window is active any more.
  foreground_other_ = -1;
}

void HeadlessDisplay::SetCursor(Cursor cursor) {
  std::lock_guard lock(mutex_);
  cursor_ = cursor;
}

std::optional<RawInput> HeadlessDisplay::PollInput() {
  std::lock_guard lock(mutex_);
  if (inputs_.empty()) return std::nullopt;
  RawInput input = inputs_.front();
  inputs_.pop_front();
  // Emptying the queue can make the program idle, so any WaitIdle caller is woken to check again.
  if (inputs_.empty()) idle_changed_.notify_all();
  return input;
}

void HeadlessDisplay::WaitForInput() {
  std::unique_lock lock(mutex_);
  // Marks the program as waiting before notifying, because IdleLocked also requires waiting_.
  waiting_ = true;
  idle_changed_.notify_all();
  input_ready_.wait(lock, [this] { return wake_ || !inputs_.empty(); });
  // Leaving waits for a reader in WhileHeld to be done, without the mutex it may use.
  if (!held_.try_lock()) {
    held_back_ = true;
    idle_changed_.notify_all();
    lock.unlock();
    held_.lock();
    lock.lock();
    held_back_ = false;
  }
  // Releases held_ at once, whether it came from try_lock or from the blocking lock. It only
  // serves as a gate that the program passes through.
  held_.unlock();
  // The wake-up is used up here, so one Wake ends exactly one wait.
  wake_ = false;
  waiting_ = false;
}

void HeadlessDisplay::Wake() {
  std::lock_guard lock(mutex_);
  wake_ = true;
  input_ready_.notify_all();
}

void HeadlessDisplay::PassThrough(const RawInput& input) {
  // Only presses can change the foreground. Other kinds of input have no effect on the desktop.
  if (input.kind != RawInput::Kind::kButtonDown) return;
  std::lock_guard lock(mutex_);
  // A press on another program's window brings it to the foreground.
  for (size_t i = 0; i < settings_.other_windows.size(); ++i) {
    // Windows are checked in settings order, so where windows overlap the lowest index that
    // contains the point wins.
    if (settings_.other_windows[i].Contains(input.point)) {
      foreground_other_ = static_cast<int>(i);
      if (focus_ != 0) {
        // Focus is lost only if one of our surfaces held it, so a second press elsewhere queues no
        // further FocusOut.
        Push({.kind = RawInput::Kind::kFocusOut, .surface = focus_});
        focus_ = 0;
      }
      return;
    }
  }
}

uint32_t HeadlessDisplay::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void HeadlessDisplay::Sleep(uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  // The program's sleeps move the virtual clock instead of blocking, so a sleep costs no real
  // time. The uint32_t clock wraps on overflow.
  now_ += milliseconds;
}

// Every event is stamped with the clock as it stands now. Later Advance or Sleep calls do not
// change events that are already queued.
void HeadlessDisplay::Push(RawInput input) {
  input.time = now_;
  if (input.kind == RawInput::Kind::kPointerMove || input.kind == RawInput::Kind::kButtonDown ||
      input.kind == RawInput::Kind::kButtonUp) {
    // Pointer events always carry the current pointer_ position and overwrite any point the caller
    // gave. Other kinds, such as kPlaced, keep their own point.
    input.point = pointer_;
  }
  inputs_.push_back(input);
  input_ready_.notify_all();
}

void HeadlessDisplay::InjectPointer(Point point) {
  std::lock_guard lock(mutex_);
  // pointer_ is set before Push, so the move event carries the new position.
  pointer_ = point;
  Push({.kind = RawInput::Kind::kPointerMove});
}

void HeadlessDisplay::InjectButton(Button button, bool down) {
  std::lock_guard lock(mutex_);
  Push({.kind = down ? RawInput::Kind::kButtonDown : RawInput::Kind::kButtonUp, .button = button});
}

void HeadlessDisplay::InjectKey(uint8_t vk, bool down) {
  std::lock_guard lock(mutex_);
  // Modifiers are sampled before this key changes the held set. A Shift press therefore reports
  // shift as false, while 'A' pressed after it reports shift as true and types 'A'.
  KeyModifiers modifiers{.shift = keys_down_.contains(VK_SHIFT),
                         .ctrl = keys_down_.contains(VK_CONTROL),
                         .alt = keys_down_.contains(VK_MENU),
                         .caps_lock = caps_lock_};
  if (down) {
    keys_down_.insert(vk);
    // Caps Lock flips only on a press, so a press and its release together toggle it once.
    if (vk == VK_CAPITAL) caps_lock_ = !caps_lock_;
  } else {
    keys_down_.erase(vk);
  }
  // The keyboard belongs to the foreground window; another program's keys never reach ours.
  if (focus_ == 0) return;
  ScanCode scan = UsScanCode(vk);
  KeyInput key{.vk = vk,
               .scan = scan.code,
               .extended = scan.extended,
               .character = down ? UsCharacter(vk, modifiers) : uint8_t{0}};
  Push({.kind = down ? RawInput::Kind::kKeyDown : RawInput::Kind::kKeyUp, .key = key});
}

void HeadlessDisplay::InjectClose(SurfaceId id) {
  std::lock_guard lock(mutex_);
  Push({.kind = RawInput::Kind::kCloseRequest, .surface = id});
}

void HeadlessDisplay::InjectPlaced(SurfaceId id, Point at) {
  std::lock_guard lock(mutex_);
  Push({.kind = RawInput::Kind::kPlaced, .point = at, .surface = id});
}

void HeadlessDisplay::ChangeScreen(int width, int height) {
  std::lock_guard lock(mutex_);
  // ComposeScreen uses desktop_image only at an exact size match, so after a change to another
  // size it falls back to desktop_colour.
  screen_size_ = uint64_t(uint32_t(width)) << 32 | uint32_t(height);
  Push({.kind = RawInput::Kind::kScreenChange});
}

void HeadlessDisplay::ActivateOther(int index) {
  std::lock_guard lock(mutex_);
  foreground_other_ = index;
  if (focus_ != 0) {
    Push({.kind = RawInput::Kind::kFocusOut, .surface = focus_});
    focus_ = 0;
  }
}

void HeadlessDisplay::Advance(uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  // The driver moves the clock forward; this does not wake the program.
  now_ += milliseconds;
}

// Idle means parked in WaitForInput with neither input nor a wake-up pending. A program that is
// busy but has an empty queue is not idle.
bool HeadlessDisplay::IdleLocked() const { return waiting_ && inputs_.empty() && !wake_; }

bool HeadlessDisplay::IdleNow() {
  std::lock_guard lock(mutex_);
  // waiting_ is left out, since a caller on the program's own thread cannot be inside
  // WaitForInput.
  return inputs_.empty() && !wake_;
}

bool HeadlessDisplay::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A program held back by this thread's own WhileHeld cannot become idle before it ends.
  const bool holding = holder_ == std::this_thread::get_id();
  // If the program is held back by this same thread, waiting out the timeout would be pointless.
  // The wait ends early and the result below is false.
  idle_changed_.wait_for(lock, timeout, [&] { return IdleLocked() || (holding && held_back_); });
  return IdleLocked();
}

std::vector<HeadlessDisplay::Surface> HeadlessDisplay::Surfaces() {
  std::lock_guard lock(mutex_);
  std::vector<Surface> result;
  // Returns the surfaces in stack order, top first.
  for (SurfaceId id : stack_) result.push_back({id, surfaces_.at(id)});
  return result;
}

namespace {

// Other programs' windows are plain and opaque; a window without a picture shows its class
// background, the system's button face.
constexpr uint32_t kOtherWindowColour = 0xA0A0A0;
constexpr uint32_t kButtonFace = 0xF0F0F0;

// Clips the rectangle to the screen, with right and bottom exclusive. An empty rectangle, or one
// entirely off screen, writes nothing.
void FillRect(std::vector<uint32_t>& screen, int width, int height, const Rect& rect,
              uint32_t colour) {
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height); ++y) {
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, width); ++x) {
      screen[static_cast<size_t>(y) * width + x] = colour;
    }
  }
}

// shown = P × ca / 255 + Q × (1 − A × ca / 65025), rounded to the nearest integer.
uint32_t Blend(uint32_t premultiplied, uint32_t beneath, uint32_t constant_alpha) {
  uint32_t alpha = premultiplied >> 24;
  uint32_t result = 0;
  // The shifts 0, 8 and 16 cover blue, green and red. The top byte of the result stays 0, matching
  // the 0xRRGGBB screen.
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t p = (premultiplied >> shift) & 0xFF;
    uint32_t q = (beneath >> shift) & 0xFF;
    // Worked case with ca = 255, A = 128, P = 128 and Q = 255. The numerator is 128·65025 +
    // 255·(65025 − 32640) = 16581375, and after rounding the channel shows 255.
    uint32_t numerator = p * constant_alpha * 255 + q * (65025 - alpha * constant_alpha);
    // Adding half the divisor rounds to the nearest value. The min keeps a premultiplied channel
    // larger than its alpha from spilling into the next channel.
    result |= std::min<uint32_t>((numerator + 65025 / 2) / 65025, 255) << shift;
  }
  return result;
}

}  // namespace

std::vector<uint32_t> HeadlessDisplay::ComposeScreen() {
  std::lock_guard lock(mutex_);
  // GetMetrics takes no lock, so calling it while mutex_ is held cannot deadlock on the
  // non-recursive mutex.
  const Metrics metrics = GetMetrics();
  const int width = metrics.screen_width;
  const int height = metrics.screen_height;
  std::vector<uint32_t> screen(static_cast<size_t>(width) * height, settings_.desktop_colour);
  if (settings_.desktop_image.size() == screen.size()) screen = settings_.desktop_image;
  for (const Rect& rect : settings_.other_windows) {
    FillRect(screen, width, height, rect, kOtherWindowColour);
  }
  // Paints from bottom to top by walking the top-first stack backwards, so higher surfaces end up
  // over lower ones.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    const SurfaceState& surface = surfaces_.at(*it);
    if (!surface.visible) continue;
    if (!surface.layered) {
      // A surface that is not layered is shown as an opaque fill of its rectangle, and any picture
      // it has is ignored.
      FillRect(screen, width, height, surface.rect, kButtonFace);
      continue;
    }
    auto picture = pictures_.find(*it);
    // A layered surface with no picture, or a null one, leaves what lies beneath visible.
    if (picture == pictures_.end() || !picture->second) continue;
    const Picture& image = *picture->second;
    // The picture is placed at the rectangle's top-left corner and clipped only to the screen, not
    // to the rectangle's size.
    for (int y = 0; y < image.height; ++y) {
      int screen_y = surface.rect.top + y;
      if (screen_y < 0 || screen_y >= height) continue;
      for (int x = 0; x < image.width; ++x) {
        int screen_x = surface.rect.left + x;
        if (screen_x < 0 || screen_x >= width) continue;
        uint32_t& shown = screen[static_cast<size_t>(screen_y) * width + screen_x];
        shown = Blend(image.pixels[static_cast<size_t>(y) * image.width + x], shown,
                      image.constant_alpha);
      }
    }
  }
  return screen;
}

int HeadlessDisplay::ForegroundOther() {
  std::lock_guard lock(mutex_);
  return foreground_other_;
}

Cursor HeadlessDisplay::CurrentCursor() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

Point HeadlessDisplay::PointerPosition() {
  std::lock_guard lock(mutex_);
  return pointer_;
}

}  // namespace platform::display
