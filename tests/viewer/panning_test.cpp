// The panning and re-clamping arithmetic, case by case.
#include "viewer/panning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace viewer {

// Checks the panning arithmetic with plain numbers, without a window. Tables of cases feed PanStep
// and Reclamp one layout at a time and compare the Left and Top they assign; for PanStep the drag
// state it leaves behind is compared too. A separate test carries one state and one box through a
// whole drag, where each result is the next step's input. The last test pins the rounding to 16
// bits. This printer stands outside the unnamed namespace because GoogleTest finds it by
// argument-dependent lookup in PanState's own namespace.
void PrintTo(const PanState& s, std::ostream* os) {
  *os << "{Dragging " << s.Dragging << ", LastX " << s.LastX << ", LastY " << s.LastY << ", JustMoved "
      << s.JustMoved << "}";
}

namespace {

// No assignment at all, which differs from assigning the value already there: an empty optional
// never equals 0.0f, so a table row can tell the two apart.
constexpr std::optional<float> kUntouched = std::nullopt;

// A drag in progress with the pointer last seen at (100, 100).
constexpr PanState kDragging{true, 100, 100, false};

struct PanCase {
  const char* name;
  // The state fields run Dragging, LastX, LastY, JustMoved.
  PanState before;
  float x, y;
  Layout layout;  // Left, Top, Width, Height, ScaleWidth, ScaleHeight
  // Expected assignments as absolute positions, not distances: from Left -100, a move of 30 to the
  // right gives -70.
  std::optional<float> left, top;
  // LastX and LastY take the pointer's position even when the box stays put, and JustMoved can be
  // true without an assignment, as when a narrower box is dragged left.
  PanState after;
};

// Limits follow from window size minus box size: 800 in 500 stops at 500 - 800 = -300, and 500
// high in 300 stops at -200. Horizontal distances keep their fraction, while vertical ones are
// rounded with ties to even, so 2.5 down from -100 gives -98 and 3.5 gives -96.
const PanCase kPanCases[] = {
    {"no drag, no effect", {false, 100, 100, false}, 50, 50, {-100, -100, 800, 500, 500, 300},
     kUntouched, kUntouched, {false, 100, 100, false}},
    {"re-anchor after a move", {true, 100, 100, true}, 150, 160, {-100, -100, 800, 500, 500, 300},
     kUntouched, kUntouched, {true, 150, 160, false}},
    {"right from -50 by 80 stops at 0", kDragging, 180, 100, {-50, -100, 800, 500, 500, 300},
     0.0f, kUntouched, {true, 180, 100, true}},
    {"right from -100 by 30", kDragging, 130, 100, {-100, -100, 800, 500, 500, 300},
     -70.0f, kUntouched, {true, 130, 100, true}},
    {"800 in 500: left from -100 by 50", kDragging, 50, 100, {-100, 0, 800, 500, 500, 300},
     -150.0f, kUntouched, {true, 50, 100, true}},
    {"800 in 500: left from -250 by 100 stops at -300", kDragging, 0, 100, {-250, 0, 800, 500, 500, 300},
     -300.0f, kUntouched, {true, 0, 100, true}},
    {"800 in 500: right edge landing on the window's is clamped", kDragging, 50, 100,
     {-250, 0, 800, 500, 500, 300}, -300.0f, kUntouched, {true, 50, 100, true}},
    {"narrower box: left does nothing", kDragging, 80, 100, {0, 0, 400, 200, 500, 300},
     kUntouched, kUntouched, {true, 80, 100, true}},
    {"as wide as the window: left does nothing", kDragging, 80, 100, {0, 0, 500, 200, 500, 300},
     kUntouched, kUntouched, {true, 80, 100, true}},
    {"narrower box: right keeps Left at 0", kDragging, 120, 100, {0, 0, 400, 200, 500, 300},
     0.0f, kUntouched, {true, 120, 100, true}},
    {"horizontal 2.5 moves by 2.5", kDragging, 102.5f, 100, {-100, -100, 800, 500, 500, 300},
     -97.5f, kUntouched, {true, 102.5f, 100, true}},
    {"vertical 2.5 moves by 2", kDragging, 100, 102.5f, {-100, -100, 800, 500, 500, 300},
     kUntouched, -98.0f, {true, 100, 102.5f, true}},
    {"vertical 3.5 moves by 4", kDragging, 100, 103.5f, {-100, -100, 800, 500, 500, 300},
     kUntouched, -96.0f, {true, 100, 103.5f, true}},
    {"vertical -2.5 moves by -2", kDragging, 100, 97.5f, {-100, -100, 800, 500, 500, 300},
     kUntouched, -102.0f, {true, 100, 97.5f, true}},
    {"vertical 0.4 alone is no move", kDragging, 100, 100.4f, {-100, -100, 800, 500, 500, 300},
     kUntouched, kUntouched, {true, 100, 100.4f, false}},
    {"down from -10 by 30 stops at 0", kDragging, 100, 130, {-100, -10, 800, 500, 500, 300},
     kUntouched, 0.0f, {true, 100, 130, true}},
    {"500 in 300: up from -150 by 60 stops at -200", kDragging, 100, 40, {0, -150, 800, 500, 500, 300},
     kUntouched, -200.0f, {true, 100, 40, true}},
    {"as high as the window: up does nothing", kDragging, 100, 40, {0, 0, 800, 300, 500, 300},
     kUntouched, kUntouched, {true, 100, 40, true}},
    {"diagonal moves both", kDragging, 70, 80, {-100, -100, 800, 500, 500, 300},
     -130.0f, -120.0f, {true, 70, 80, true}},
    {"diagonal, both clamped", kDragging, 300, 300, {-100, -100, 800, 500, 500, 300},
     0.0f, 0.0f, {true, 300, 300, true}},
};

// Names the case in test listings.
void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }

class PanStepTest : public testing::TestWithParam<PanCase> {};

TEST_P(PanStepTest, AssignsAndUpdatesState) {
  const PanCase& c = GetParam();
  // PanStep updates the state it is given, so it works on a copy of the constant case.
  PanState state = c.before;
  const Placement placement = PanStep(state, c.x, c.y, c.layout);
  EXPECT_EQ(placement.Left, c.left);
  EXPECT_EQ(placement.Top, c.top);
  EXPECT_EQ(state, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanStepTest, testing::ValuesIn(kPanCases));

// A whole drag against a box that follows the assignments: every panning step
// is followed by one re-anchor, clamped steps included, and JustMoved
// outlives the drag.
TEST(PanDrag, EveryStepIsFollowedByOneReanchor) {
  // Starts with Left at its upper limit, so that the first move to the right is clamped.
  Layout box{0, -100, 800, 500, 500, 300};
  PanState state;
  struct Step {
    float x, y;
    // Where the box should be after the step, whether or not the step assigned anything.
    float left, top;
  };
  // The third step measures from the re-anchor at (140, 100), not from the step before it: 100 -
  // 140 = -40 and 110 - 100 = 10, giving Left -40 and Top -90.
  const std::vector<Step> steps = {
      {120, 100, 0, -100},  // right at the left edge: clamped to 0, still a step
      {140, 100, 0, -100},  // re-anchor only
      {100, 110, -40, -90}, // diagonal step
      {60, 110, -40, -90},  // re-anchor only, though the pointer moved
      {50, 100, -50, -100},
  };
  MouseDown(state, 100, 100);
  for (const Step& step : steps) {
    const Placement placement = PanStep(state, step.x, step.y, box);
    // An empty result keeps the old position; the next PanStep must see the box where this one
    // left it.
    box.Left = placement.Left.value_or(box.Left);
    box.Top = placement.Top.value_or(box.Top);
    EXPECT_EQ(box.Left, step.left) << "after (" << step.x << ", " << step.y << ")";
    EXPECT_EQ(box.Top, step.top) << "after (" << step.x << ", " << step.y << ")";
  }
  MouseUp(state);
  EXPECT_FALSE(state.Dragging);
  EXPECT_TRUE(state.JustMoved);
  // Pressing the button again leaves JustMoved set, so the first move only re-anchors at (30, 30).
  // The second goes 20 to the right, from -50 to -30.
  MouseDown(state, 10, 10);
  EXPECT_EQ(PanStep(state, 30, 30, box).Left, kUntouched) << "the next drag starts with a re-anchor";
  EXPECT_EQ(PanStep(state, 50, 50, box).Left, -30.0f);
}

struct ReclampCase {
  const char* name;
  Layout layout;
  // Empty where the box already fits its limits and needs no assignment.
  std::optional<float> left, top;
};

// At Left -300 an 800 wide box ends at 500. A 600 window pulls it to 600 - 800 = -200; a 900
// window would give 100, which is capped at 0. Windows of 500 or less leave no gap, so nothing is
// assigned.
const ReclampCase kReclampCases[] = {
    {"800 wide at -300, window 600: right edge to the window's", {-300, 0, 800, 200, 600, 300}, -200.0f, kUntouched},
    {"800 wide at -300, window 900: fits, back to 0", {-300, 0, 800, 200, 900, 300}, 0.0f, kUntouched},
    {"right edge still beyond the window", {-300, 0, 800, 200, 400, 300}, kUntouched, kUntouched},
    {"right edge exactly on the window's", {-300, 0, 800, 200, 500, 300}, kUntouched, kUntouched},
    {"Left 0 in a tiny window", {0, 0, 800, 500, 10, 10}, kUntouched, kUntouched},
    {"500 high at -300, window 250: bottom edge to the window's", {0, -300, 200, 500, 300, 250}, kUntouched, -250.0f},
    {"500 high at -300, window 600: fits, back to 0", {0, -300, 200, 500, 300, 600}, kUntouched, 0.0f},
    {"bottom edge still below the window", {0, -200, 200, 500, 300, 250}, kUntouched, kUntouched},
    {"both directions at once", {-300, -300, 800, 500, 600, 250}, -200.0f, -250.0f},
};

// Names the case in test listings.
void PrintTo(const ReclampCase& c, std::ostream* os) { *os << c.name; }

class ReclampTest : public testing::TestWithParam<ReclampCase> {};

// Reclamp takes only the layout, so no drag state needs setting up.
TEST_P(ReclampTest, PullsBackIntoView) {
  const ReclampCase& c = GetParam();
  const Placement placement = Reclamp(c.layout);
  EXPECT_EQ(placement.Left, c.left);
  EXPECT_EQ(placement.Top, c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReclampTest, testing::ValuesIn(kReclampCases));

// Halves go to the even neighbour, so 2.5 and -2.5 give 2 and -2 but 3.5 gives 4. Values beyond
// the 16-bit range stop at 32767 or -32768, and NaN gives 0.
TEST(RoundToInt16, TiesToEvenAndSaturates) {
  const struct {
    float value;
    int16_t rounded;
  } cases[] = {{2.5f, 2},     {3.5f, 4},         {12.5f, 12},        {-1.5f, -2},
               {-2.5f, -2},   {0.4f, 0},         {-0.6f, -1},        {40000.0f, 32767},
               {-40000.0f, -32768}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace viewer
