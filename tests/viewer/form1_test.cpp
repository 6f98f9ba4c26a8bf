// Form1 on the offscreen platform: its menus and captions, the Open command
// with the dialog answered by the test, About, panning and re-clamping
// through the real widgets, and what Exit, closing and About do in the middle
// of a decode.
#include "viewer/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include "pictures/pictures.h"
#include "support/decode_harness.h"
#include "support/jpeg_builder.h"
#include "viewer_harness.h"

namespace viewer {
namespace {

using testing_support::Bytes;
using testing_support::TempFile;

// 227 x 149, colour with 2 x 2 luminance: ten bands of 16 rows.
const std::string kColourJpeg = pictures::MadeFile("viewer_227x149.jpg");
constexpr int kBandHeight = 16;

class Form1Test : public testing::Test {
 protected:
  Form1Test() : form(host, chooser) {}

  QAction* Item(const char* name) const { return form.findChild<QAction*>(name); }
  PictureBoxWidget& Picture1() const { return *form.findChild<PictureBoxWidget*>("Picture1"); }
  void Open(const std::string& path) {
    chooser.answer = QString::fromStdString(path);
    Item("mnuOpen")->trigger();
  }

  viewer_testing::ScriptedHost host;
  viewer_testing::ScriptedChooser chooser;
  Form1 form;
};

// True when every pixel of rows [from, to) of image is the background.
bool RowsAreBackground(const platform::PersistentImage& image, int from, int to) {
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Pixel(x, y) != image.Background()) return false;
    }
  }
  return true;
}

// True when the picture box shows its image as it is, stored pixels and
// background alike.
bool ShowsItsImage(PictureBoxWidget& box) {
  const QImage shown = box.grab().toImage();
  const platform::PersistentImage& image = box.Image();
  if (shown.width() != image.Width() || shown.height() != image.Height()) return false;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (shown.pixel(x, y) != image.Pixel(x, y)) return false;
    }
  }
  return true;
}

// True when rows [from, to) of a and b are the same; both as wide.
bool RowsMatch(const platform::PersistentImage& a, const platform::PersistentImage& b, int from, int to) {
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

TEST_F(Form1Test, MenusAndCaptions) {
  struct Entry {
    const char* name;
    const char* caption;  // nullptr for the separator
  };
  const struct {
    const char* name;
    const char* caption;
    std::vector<Entry> items;
  } menus[] = {{"mnuFile", "&File", {{"mnuOpen", "&Open"}, {"mnuSep1", nullptr}, {"mnuExit", "&Exit"}}},
               {"mnuHelp", "&Help", {{"mnuAbout", "&About"}}}};
  const QList<QAction*> bar = form.menuBar()->actions();
  ASSERT_EQ(bar.size(), 2);
  for (qsizetype m = 0; m < bar.size(); ++m) {
    QMenu* menu = bar[m]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), menus[m].name);
    EXPECT_EQ(menu->title(), menus[m].caption);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size())) << menus[m].name;
    for (qsizetype i = 0; i < items.size(); ++i) {
      const Entry& want = menus[m].items[static_cast<size_t>(i)];
      EXPECT_EQ(items[i]->objectName(), want.name);
      EXPECT_EQ(items[i]->isSeparator(), want.caption == nullptr) << want.name;
      if (want.caption != nullptr) {
        EXPECT_EQ(items[i]->text(), want.caption);
      }
      EXPECT_TRUE(items[i]->shortcut().isEmpty()) << want.name << " has no shortcut key";
      EXPECT_TRUE(items[i]->isEnabled()) << want.name;
    }
  }
  EXPECT_EQ(form.windowTitle(), QString("Tessaly by ") + kAuthor);
}

TEST_F(Form1Test, StartsWithTheInnerAreaAndPicture1AtTheTopLeft) {
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.ScaleWidth(), 486.0f);
  EXPECT_EQ(form.ScaleHeight(), 352.0f);
  const PictureBoxWidget& box = Picture1();
  EXPECT_EQ(box.Left(), 0.0f);
  EXPECT_EQ(box.Top(), 0.0f);
  EXPECT_EQ(box.Width(), 21.0f);
  EXPECT_EQ(box.Height(), 21.0f);
  EXPECT_EQ(box.geometry(), QRect(0, 0, 21, 21));
  EXPECT_EQ(box.cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(box.Image().Pixel(10, 10), platform::kWorkspaceRgb);
  const QImage window = form.grab().toImage();
  const int below = form.height() - 1;
  EXPECT_EQ(window.pixel(form.width() - 1, below), platform::kWorkspaceRgb) << "the inner area's background";
}

TEST_F(Form1Test, AboutShowsFourLinesWithTheAuthor) {
  Item("mnuAbout")->trigger();
  ASSERT_EQ(host.messages.size(), 1u);
  const viewer_testing::Message& about = host.messages[0];
  EXPECT_EQ(about.title, "About Tessaly");
  EXPECT_EQ(about.icon, platform::MsgIcon::Information);
  const QStringList lines = QString::fromStdString(about.text).split("\r\n");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_FALSE(QString::fromStdString(about.text).remove("\r\n").contains('\n')) << "lines end in CR LF";
  const QString author = form.windowTitle().mid(QString("Tessaly by ").size());
  EXPECT_EQ(lines[0], QString("Tessaly 1.0 by %1 (%2)").arg(author, kAuthorEmail));
  EXPECT_TRUE(QString(kAuthorEmail).contains('@'));
  EXPECT_FALSE(lines[1].isEmpty());
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_EQ(lines[3], kAuthorWeb);
  EXPECT_EQ(host.beeps, 0);
}

// What the Open command leaves behind for each kind of answer. Picture1
// holds a mark before the command, to see whether it was cleared.
enum class Answer { Cancel, File, NoFile };

struct OpenCase {
  const char* name;
  Answer answer;
  Bytes contents;       // of the chosen file
  std::string message;  // how the decoder's message starts; empty: none
  bool cleared;
  int beeps;
};

const OpenCase kOpenCases[] = {
    {"cancelled", Answer::Cancel, {}, "", false, 0},
    {"not a JPEG", Answer::File, {'G', 'I', 'F', '8', '9', 'a'}, "This is not a valid JPEG/JFIF image.", true, 1},
    {"empty file", Answer::File, {}, "", true, 1},
    {"no such file", Answer::NoFile, {}, "There was an error reading the file:\r\n", true, 1},
};

// Names the case in test listings.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenCommandTest : public Form1Test, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenCommandTest, ClearsDecodesAndBeeps) {
  const OpenCase& c = GetParam();
  const TempFile file(c.contents, "chosen.jpg");
  const platform::COLORREF mark = platform::RGB(1, 2, 3);
  ASSERT_EQ(platform::SetPixel(Picture1().hdc(), 5, 6, mark), static_cast<int32_t>(mark));
  switch (c.answer) {
    case Answer::Cancel: chooser.answer.reset(); break;
    case Answer::File: chooser.answer = QString::fromStdString(file.Path()); break;
    case Answer::NoFile: chooser.answer = QString::fromStdString(file.Folder() + "/gone.jpg"); break;
  }

  Item("mnuOpen")->trigger();

  EXPECT_EQ(chooser.shown, 1);
  EXPECT_EQ(chooser.title, "Select a JPEG Image");
  EXPECT_EQ(chooser.filters, NameFilters("JPEG Images (*.jpg, *.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*"));
  if (c.message.empty()) {
    EXPECT_TRUE(host.messages.empty());
  } else {
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.substr(0, c.message.size()), c.message);
    EXPECT_EQ(host.messages[0].title, "Error");
    EXPECT_EQ(host.messages[0].icon, platform::MsgIcon::Critical);
  }
  const platform::PersistentImage& image = Picture1().Image();
  if (c.cleared) {
    EXPECT_TRUE(RowsAreBackground(image, 0, image.Height()));
  } else {
    EXPECT_EQ(image.Pixel(5, 6), platform::ToImagePixel(mark));
  }
  EXPECT_EQ(Picture1().Width(), 21.0f);
  EXPECT_EQ(host.beeps, c.beeps);
  EXPECT_TRUE(Item("mnuOpen")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Answers, OpenCommandTest, testing::ValuesIn(kOpenCases));

// A JPEG is painted band by band with Open disabled throughout, and ends up
// exactly as the headless picture box of the render tool paints it.
TEST_F(Form1Test, OpenPaintsAJpegBandByBand) {
  const testing_support::DecodeResult expected = testing_support::DecodePath(kColourJpeg);
  ASSERT_EQ(expected.image.Width(), 227);
  Picture1().SetLeft(-5);  // the decoder moves it back to the corner
  host.onYield = [&](int band) {
    EXPECT_FALSE(Item("mnuOpen")->isEnabled()) << "band " << band;
    const platform::PersistentImage& now = Picture1().Image();
    const int painted = std::min(band * kBandHeight, now.Height());
    EXPECT_TRUE(RowsMatch(now, expected.image, 0, painted)) << "band " << band;
    EXPECT_TRUE(RowsAreBackground(now, painted, now.Height())) << "band " << band;
    EXPECT_TRUE(ShowsItsImage(Picture1())) << "band " << band;
  };
  Open(kColourJpeg);

  const int bands = (expected.image.Height() + kBandHeight - 1) / kBandHeight;
  EXPECT_EQ(host.yields, bands);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.beeps, 1);
  EXPECT_TRUE(Item("mnuOpen")->isEnabled());
  const PictureBoxWidget& box = Picture1();
  EXPECT_EQ(box.geometry(), QRect(0, 0, expected.image.Width(), expected.image.Height()));
  EXPECT_TRUE(RowsMatch(box.Image(), expected.image, 0, expected.image.Height()));
}

// Turned a quarter, each band is a strip of the box's columns, from the
// right: at every band the box shows its image, with the columns the decode
// has not reached as background, and it ends as the headless box paints it.
TEST_F(Form1Test, OpenPaintsATurnedJpegStripByStrip) {
  using testing_support::ReadFileBytes;
  const testing_support::TempFile turned(testing_support::WithOrientation(ReadFileBytes(kColourJpeg), 6), "turned.jpg");
  const testing_support::DecodeResult expected = testing_support::DecodePath(turned.Path());
  ASSERT_EQ(expected.image.Width(), 149);
  host.onYield = [&](int band) {
    const platform::PersistentImage& now = Picture1().Image();
    const int from = std::max(now.Width() - band * kBandHeight, 0);
    bool strips = true;
    for (int y = 0; y < now.Height(); ++y) {
      for (int x = 0; x < now.Width(); ++x) {
        strips = strips && now.Pixel(x, y) == (x < from ? now.Background() : expected.image.Pixel(x, y));
      }
    }
    EXPECT_TRUE(strips) << "band " << band;
    EXPECT_TRUE(ShowsItsImage(Picture1())) << "band " << band;
  };
  Open(turned.Path());
  EXPECT_EQ(host.yields, (expected.image.Width() + kBandHeight - 1) / kBandHeight);
  EXPECT_TRUE(RowsMatch(Picture1().Image(), expected.image, 0, expected.image.Height()));
}

TEST_F(Form1Test, DraggingPansAndResizingReclamps) {
  using viewer_testing::Mouse;
  form.show();
  QApplication::processEvents();
  PictureBoxWidget& box = Picture1();
  box.SetWidth(800);
  box.SetHeight(500);
  Mouse(box, QEvent::MouseButtonPress, {200, 200});
  Mouse(box, QEvent::MouseMove, {100, 170.5});  // dy -29.5 rounds to -30
  EXPECT_EQ(box.Left(), -100.0f);
  EXPECT_EQ(box.Top(), -30.0f);
  EXPECT_EQ(box.pos(), QPoint(-100, -30));
  Mouse(box, QEvent::MouseMove, {0, 0});  // only re-anchors
  EXPECT_EQ(box.pos(), QPoint(-100, -30));
  Mouse(box, QEvent::MouseMove, {-300, 0});  // 800 - 100 - 300 is not above 486
  EXPECT_EQ(box.Left(), 486.0f - 800.0f);
  Mouse(box, QEvent::MouseButtonRelease, {-300, 0});
  Mouse(box, QEvent::MouseMove, {0, 0});
  EXPECT_EQ(box.Left(), 486.0f - 800.0f) << "no drag after the button is up";

  const struct {
    int innerWidth;
    float left;
  } resizes[] = {{600, -200}, {900, 0}, {300, 0}};
  const int menuHeight = form.height() - static_cast<int>(form.ScaleHeight());
  for (const auto& r : resizes) {
    form.resize(r.innerWidth, 352 + menuHeight);
    QApplication::processEvents();
    ASSERT_EQ(form.ScaleWidth(), static_cast<float>(r.innerWidth));
    EXPECT_EQ(box.Left(), r.left) << "inner width " << r.innerWidth;
    EXPECT_EQ(box.Top(), -30.0f) << "the bottom edge stays below the window";
  }
}

// Something the user does at the first band end of a decode.
struct DuringDecodeCase {
  const char* name;
  void (*act)(Form1&);
  bool ends;
};

const DuringDecodeCase kDuringDecodeCases[] = {
    {"Exit", [](Form1& form) { form.findChild<QAction*>("mnuExit")->trigger(); }, true},
    {"closing the window", [](Form1& form) { form.close(); }, true},
    {"About", [](Form1& form) { form.findChild<QAction*>("mnuAbout")->trigger(); }, false},
};

// Names the case in test listings.
void PrintTo(const DuringDecodeCase& c, std::ostream* os) { *os << c.name; }

class DuringDecodeTest : public Form1Test, public testing::WithParamInterface<DuringDecodeCase> {};

// The Open command runs from the event loop, as in the program.
TEST_P(DuringDecodeTest, EndsTheProgramOrLetsTheDecodeGoOn) {
  const DuringDecodeCase& c = GetParam();
  form.show();
  host.onYield = [&](int band) {
    if (band == 1) QTimer::singleShot(0, &form, [&] { c.act(form); });
  };
  bool commandReturned = false;
  const int status = viewer_testing::RunFromEventLoop(host, [&] {
    Open(kColourJpeg);
    commandReturned = true;
  });

  EXPECT_TRUE(commandReturned);
  EXPECT_EQ(host.Ending(), c.ends);
  EXPECT_EQ(status, c.ends ? 0 : 1);
  const platform::PersistentImage& image = Picture1().Image();
  if (c.ends) {
    EXPECT_EQ(host.yields, 1) << "nothing of the decode runs after the program has ended";
    EXPECT_TRUE(RowsAreBackground(image, kBandHeight, image.Height()));
    EXPECT_EQ(host.beeps, 0);
    EXPECT_TRUE(host.messages.empty());
  } else {
    EXPECT_GT(host.yields, 1);
    EXPECT_TRUE(RowsMatch(image, testing_support::DecodePath(kColourJpeg).image, 0, image.Height()));
    EXPECT_EQ(host.beeps, 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "About Tessaly");
    EXPECT_TRUE(Item("mnuOpen")->isEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, DuringDecodeTest, testing::ValuesIn(kDuringDecodeCases));

}  // namespace
}  // namespace viewer
