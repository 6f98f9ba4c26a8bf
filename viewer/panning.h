// Panning Picture1 by dragging it, and pulling it back into view when the
// window is resized: the arithmetic of Form1's MouseDown, MouseMove, MouseUp
// and Resize handlers as pure functions over what those handlers read.
//
// Everything is in pixels, single precision. Picture1 moves inside Form1's
// inner area; panned, its Left and Top are zero or negative.
#pragma once

#include <cstdint>
#include <optional>

namespace viewer {

// Form1's drag state. JustMoved belongs to the MouseMove handler alone.
struct PanState {
  bool Dragging = false;
  float LastX = 0;  // pointer position at the last handled event,
  float LastY = 0;  // relative to Picture1
  bool JustMoved = false;

  bool operator==(const PanState&) const = default;
};

// Picture1's place and size and Form1's inner size (ScaleWidth, ScaleHeight).
// Each handler changes Left before it reads Top, and no test reads a value
// that an earlier assignment of the same call changed, so one snapshot reads
// the same as asking the controls afresh every time.
struct Layout {
  float Left;
  float Top;
  float Width;
  float Height;
  float ScaleWidth;
  float ScaleHeight;
};

// What a handler assigns to Picture1; an empty side is left alone.
struct Placement {
  std::optional<float> Left;
  std::optional<float> Top;
};

void MouseDown(PanState& state, float x, float y);
void MouseUp(PanState& state);

// One MouseMove: either a panning step, or the re-anchor that follows each
// one (the pointer position after a move of Picture1 is shifted by that move).
Placement PanStep(PanState& state, float x, float y, const Layout& layout);

// Form1's Resize: a panned picture box leaves no gap on its right or bottom.
Placement Reclamp(const Layout& layout);

// Rounds to the nearest integer, ties to even (2.5 -> 2, 3.5 -> 4, -1.5 -> -2),
// saturating at the 16-bit limits, which no pointer move on a screen reaches.
int16_t RoundToInt16(float value);

}  // namespace viewer
