// KDE Plasma's compositor, KWin, on its virtual backend as a test desktop (1920 × 1080, one
// output or several side by side, no Xwayland), with a session bus of its own; the pointer and the
// keys through KWin's fake input, the composed screen through its screenshot call on the bus, the
// wallpaper and a native window through stripband-test-window.
#pragma once

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {

class KwinDesktop final : public Desktop {
 public:
  // `outputs`: how many 1920 × 1080 outputs, from left to right, each with the wallpaper.
  explicit KwinDesktop(int outputs = 1);
  ~KwinDesktop() override;

  const char* name() const override { return "kwin"; }
  std::string Start(uint32_t background) override;
  ScreenImage Capture(const Area& area = {}) override;
  bool Type(const std::vector<std::string>& keys) override;
  void OpenWindow(uint32_t colour) override;
  bool MoveTo(int x, int y) override;
  bool Press(PointerButton button) override;
  bool Release(PointerButton button) override;
  bool Sync() override;

 private:
  struct Client;
  void DropClient() override;
  struct Bus;
  bool Key(uint32_t code, bool pressed);
  bool Button(uint32_t code, bool pressed);

  const int outputs_;
  std::string bus_address_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Bus> bus_;
};

}  // namespace stripband::wayland_e2e
