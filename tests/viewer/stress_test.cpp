// Form1 under stress during the yields of a large decode: the window
// resized, the picture panned, About's modal box opened and the window
// closed, band after band, from inside the yields as a person would. Nothing
// may crash or touch a widget that is gone (the sanitizer build checks that),
// the picture box stays in its panning bounds, and a decode that is not ended
// paints exactly what the headless picture box paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "pictures/pictures.h"
#include "support/decode_harness.h"
#include "viewer/form1.h"
#include "viewer_harness.h"

namespace viewer {
namespace {

// 776 x 909, colour with 2 x 2 luminance: 57 bands of 16 rows.
const std::string kLargeJpeg = pictures::MadeFile("viewer_776x909.jpg");
constexpr int kBands = 57;

// Records every box, and shows About's for real: a modal loop inside the
// yield, which the test closes from a timer.
class ModalAboutHost : public viewer_testing::ScriptedHost {
 public:
  void MsgBox(const std::string& text, platform::MsgIcon icon, const std::string& title) override {
    ScriptedHost::MsgBox(text, icon, title);
    if (title == "About Tessaly") QtHost::MsgBox(text, icon, title);
  }
};

QAction* Item(Form1& form, const char* name) { return form.findChild<QAction*>(name); }
PictureBoxWidget& Picture1(Form1& form) { return *form.findChild<PictureBoxWidget*>("Picture1"); }
using viewer_testing::Mouse;

// One drag of Picture1: a panning move, then the move that re-anchors.
void Drag(Form1& form, int band) {
  PictureBoxWidget& box = Picture1(form);
  const QPointF from(200, 200), to(200 - band % 7 * 23.5, 200 + (band % 5 - 2) * 31);
  Mouse(box, QEvent::MouseButtonPress, from);
  Mouse(box, QEvent::MouseMove, to);
  Mouse(box, QEvent::MouseMove, to);
  Mouse(box, QEvent::MouseButtonRelease, to);
}

// Inner sizes that go above and below the picture's 776 x 909.
void Resize(Form1& form, int band) {
  const int menu = form.height() - static_cast<int>(form.ScaleHeight());
  form.resize(300 + band * 97 % 700, 200 + band * 61 % 900 + menu);
}

// About's box, closed once its loop runs.
void About(Form1& form) {
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  Item(form, "mnuAbout")->trigger();
}

// About's box, and the window closed while the box is open.
void CloseDuringAbout(Form1& form) {
  QTimer::singleShot(0, &form, [&form] { form.close(); });
  Item(form, "mnuAbout")->trigger();
}

struct StressCase {
  const char* name;
  std::function<void(Form1&, int band)> act;  // at each band end
  int endsAt;                                 // the band whose act ends the program, 0 for none
  int abouts;                                 // About boxes shown
  bool panned;                                // the picture is panned left at some band
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

const StressCase kStressCases[] = {
    {"resizing at every band", Resize, 0, 0, false},
    {"panning at every band", Drag, 0, 0, true},
    {"About at every fifth band",
     [](Form1& form, int band) {
       if (band % 5 == 0) About(form);
     },
     0, 11, false},
    {"resizing, panning and About together",
     [](Form1& form, int band) {
       Resize(form, band);
       Drag(form, band);
       if (band % 9 == 0) About(form);
     },
     0, 6, true},
    {"closing the window at band 7",
     [](Form1& form, int band) {
       if (band == 7) form.close();
     },
     7, 0, false},
    {"closing the window while About is open",
     [](Form1& form, int band) {
       if (band == 11) CloseDuringAbout(form);
     },
     11, 1, false},
    {"Exit in the middle of a drag",
     [](Form1& form, int band) {
       Resize(form, band);
       if (band < 20) return Drag(form, band);
       Mouse(Picture1(form), QEvent::MouseButtonPress, {100, 100});
       Item(form, "mnuExit")->trigger();
     },
     20, 0, true},
};

// Picture1 never shows empty space on its left or top, and while larger than
// the window leaves no gap on its right or bottom.
void ExpectInPanningBounds(Form1& form, int band) {
  const PictureBoxWidget& box = Picture1(form);
  EXPECT_LE(box.Left(), 0.0f) << "band " << band;
  EXPECT_LE(box.Top(), 0.0f) << "band " << band;
  if (box.Width() > form.ScaleWidth()) {
    EXPECT_GE(box.Left() + box.Width(), form.ScaleWidth()) << "band " << band;
  }
  if (box.Height() > form.ScaleHeight()) {
    EXPECT_GE(box.Top() + box.Height(), form.ScaleHeight()) << "band " << band;
  }
}

class StressDuringDecode : public testing::TestWithParam<StressCase> {};

TEST_P(StressDuringDecode, NothingBreaks) {
  const StressCase& c = GetParam();
  ModalAboutHost host;
  viewer_testing::ScriptedChooser chooser;
  Form1 form(host, chooser);
  form.show();
  float leftmost = 0;
  host.onYield = [&](int band) {
    ExpectInPanningBounds(form, band);
    leftmost = std::min(leftmost, Picture1(form).Left());
    EXPECT_FALSE(Item(form, "mnuOpen")->isEnabled()) << "band " << band;
    QTimer::singleShot(0, &form, [&form, &c, band] { c.act(form, band); });
  };
  chooser.answer = QString::fromStdString(kLargeJpeg);
  bool returned = false;
  const int status = viewer_testing::RunFromEventLoop(host, [&] {
    Item(form, "mnuOpen")->trigger();
    returned = true;
  });

  EXPECT_TRUE(returned);
  const bool ends = c.endsAt != 0;
  EXPECT_EQ(status, ends ? 0 : 1);
  EXPECT_EQ(host.Ending(), ends);
  EXPECT_EQ(host.messages.size(), static_cast<size_t>(c.abouts));
  for (const viewer_testing::Message& m : host.messages) EXPECT_EQ(m.title, "About Tessaly");
  EXPECT_EQ(leftmost < 0, c.panned);
  if (ends) {
    EXPECT_EQ(host.yields, c.endsAt) << "nothing of the decode runs after the program has ended";
    EXPECT_EQ(host.beeps, 0);
    return;
  }
  EXPECT_EQ(host.yields, kBands);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_TRUE(Item(form, "mnuOpen")->isEnabled());
  const testing_support::DecodeResult expected = testing_support::DecodePath(kLargeJpeg);
  ASSERT_EQ(expected.image.Width(), 776);
  const platform::PersistentImage& image = Picture1(form).Image();
  ASSERT_EQ(image.Width(), expected.image.Width());
  ASSERT_EQ(image.Height(), expected.image.Height());
  EXPECT_TRUE(testing_support::SamePicture(image, expected.image));
  ExpectInPanningBounds(form, kBands + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StressDuringDecode, testing::ValuesIn(kStressCases));

// A window that deletes itself when closed, closed in the middle of a
// decode while About's box is open: the decode ends, the command returns,
// and the window is gone without anything touching it afterwards.
TEST(StressDuringDecodeDeleted, WindowDeletedOnCloseDuringTheDecode) {
  ModalAboutHost host;
  viewer_testing::ScriptedChooser chooser;
  auto* form = new Form1(host, chooser);
  form->setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<Form1> alive(form);
  form->show();
  host.onYield = [&](int band) {
    if (band == 3) QTimer::singleShot(0, form, [form] { CloseDuringAbout(*form); });
  };
  chooser.answer = QString::fromStdString(kLargeJpeg);
  bool returned = false;
  const int status = viewer_testing::RunFromEventLoop(host, [&] {
    Item(*form, "mnuOpen")->trigger();
    returned = true;
  });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(returned);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.yields, 3);
  EXPECT_TRUE(alive.isNull()) << "closed with WA_DeleteOnClose";
}

}  // namespace
}  // namespace viewer
