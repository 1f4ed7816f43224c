// The transitions of a layer surface's life.
#include "display/wayland/wayland_layer_life.h"

#include <utility>

namespace platform::display::wayland {

Keys LayerLife::Mapped() {
  mapped_ = true;
  configured_ = false;
  root_unshown_ = false;
  place_pending_ = false;
  content_pending_ = true;
  keys_ = keys_wanted_ = Keys::kExclusive;
  keys_left_ = false;
  return keys_;
}

void LayerLife::Unmapped() {
  mapped_ = false;
  configured_ = false;
  root_unshown_ = false;
  // Shown again, it comes back with its picture.
  content_pending_ = true;
}

bool LayerLife::Configured() {
  if (configured_) return false;
  configured_ = true;
  root_unshown_ = true;
  wants_commit_ = true;
  return true;
}

void LayerLife::Closed() {
  closed_ = true;
  wants_commit_ = true;
}

bool LayerLife::OutputsChanged(bool outputs_left, bool screen_went) {
  wants_commit_ = true;
  if (!outputs_left) {
    closed_ = true;
    return false;
  }
  closed_ = false;
  return screen_went && mapped_;
}

void LayerLife::Pressed(Keys on_demand) {
  if (keys_ != Keys::kNone || on_demand == keys_) return;
  keys_wanted_ = on_demand;
  wants_commit_ = true;
}

bool LayerLife::KeyboardEntered(bool pointer_here) {
  const bool given_back = std::exchange(keys_left_, false) && !pointer_here;
  if (given_back && keys_ == Keys::kOnDemand) {
    keys_wanted_ = Keys::kNone;
    wants_commit_ = true;
    return false;  // not active: the window keeps the keyboard once the compositor has the commit
  }
  return true;
}

LayerLife::Begin LayerLife::StartCommit(bool visible) {
  wants_commit_ = false;
  if (!visible || closed_) return Begin::kUnmap;
  return mapped_ ? Begin::kKeep : Begin::kMap;
}

bool LayerLife::TakePlace() { return std::exchange(place_pending_, false); }

bool LayerLife::TakeContent() { return std::exchange(content_pending_, false); }

LayerLife::RootAsks LayerLife::FinishCommit(bool moved, bool drawn, bool has_buffer,
                                            Keys on_demand) {
  RootAsks asks;
  if (!configured_) return asks;
  asks.configured = true;
  const bool first = std::exchange(root_unshown_, false);
  asks.commit = moved || drawn || first;
  // Shown with the keyboard; from now on it takes it on demand, as other windows may.
  if (keys_wanted_ == Keys::kExclusive && has_buffer) keys_wanted_ = on_demand;
  if (keys_wanted_ != keys_) {
    keys_ = keys_wanted_;
    asks.keys = keys_;
  }
  return asks;
}

}  // namespace platform::display::wayland
