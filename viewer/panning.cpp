#include "viewer/panning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewer {
namespace {

// Left after a horizontal pointer move of dx (not 0). Moving right stops at
// the window's left edge; moving left is only allowed for a box wider than
// the window, and stops with its right edge on the window's right edge.
std::optional<float> PannedLeft(float dx, const Layout& l) {
  if (dx > 0) return l.Left + dx < 0 ? l.Left + dx : 0.0f;
  if (l.Width <= l.ScaleWidth) return std::nullopt;
  return (l.Width + l.Left) + dx > l.ScaleWidth ? l.Left + dx : l.ScaleWidth - l.Width;
}

// Top after a vertical pointer move of dy (not 0), likewise.
std::optional<float> PannedTop(int16_t dy, const Layout& l) {
  const float move = dy;
  if (dy > 0) return move + l.Top < 0 ? move + l.Top : 0.0f;
  if (l.Height <= l.ScaleHeight) return std::nullopt;
  return (l.Height + l.Top) + move > l.ScaleHeight ? move + l.Top : l.ScaleHeight - l.Height;
}

// A box panned towards the start (position < 0) whose far edge now lies
// inside the window goes back to the far edge, or to 0 when it fits.
std::optional<float> Reclamped(float position, float size, float scale) {
  if (!(position < 0 && size + position < scale)) return std::nullopt;
  return scale - size < 0 ? scale - size : 0.0f;
}

}  // namespace

void MouseDown(PanState& state, float x, float y) {
  state.Dragging = true;
  state.LastX = x;
  state.LastY = y;
}

void MouseUp(PanState& state) { state.Dragging = false; }

Placement PanStep(PanState& state, float x, float y, const Layout& layout) {
  if (!state.Dragging) return {};
  if (state.JustMoved) {
    state.JustMoved = false;
    state.LastX = x;
    state.LastY = y;
    return {};
  }
  const float dx = x - state.LastX;
  const int16_t dy = RoundToInt16(y - state.LastY);
  state.LastX = x;
  state.LastY = y;
  if (dx == 0 && dy == 0) return {};
  // Set before anything moves, and even when the clamps keep the box where it
  // is: the next event only re-anchors.
  state.JustMoved = true;
  Placement placement;
  if (dx != 0) placement.Left = PannedLeft(dx, layout);
  if (dy != 0) placement.Top = PannedTop(dy, layout);
  return placement;
}

Placement Reclamp(const Layout& layout) {
  return {Reclamped(layout.Left, layout.Width, layout.ScaleWidth),
          Reclamped(layout.Top, layout.Height, layout.ScaleHeight)};
}

int16_t RoundToInt16(float value) {
  // nearbyint rounds ties to even in the default rounding mode.
  const float rounded = std::nearbyint(value);
  constexpr float kMin = std::numeric_limits<int16_t>::min();
  constexpr float kMax = std::numeric_limits<int16_t>::max();
  if (std::isnan(rounded)) return 0;  // no pointer reports NaN; converting it would be undefined
  return static_cast<int16_t>(std::clamp(rounded, kMin, kMax));
}

}  // namespace viewer
