#include "viewer/picture_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace viewer {
namespace {

int WholePixels(float value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

PictureBoxWidget::PictureBoxWidget(QWidget* parent, int left, int top, int width, int height)
    : QWidget(parent),
      image_(width, height, platform::kWorkspaceRgb),
      hdc_(platform::CreateDeviceContext(&image_)),
      left_(static_cast<float>(left)),
      top_(static_cast<float>(top)) {
  setObjectName("Picture1");
  setCursor(Qt::SizeAllCursor);
  // paintEvent covers every pixel from the persistent image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  PlaceWidget();
}

PictureBoxWidget::~PictureBoxWidget() { platform::ReleaseDeviceContext(hdc_); }

void PictureBoxWidget::SetLeft(float value) {
  left_ = value;
  PlaceWidget();
}

void PictureBoxWidget::SetTop(float value) {
  top_ = value;
  PlaceWidget();
}

// The image is resized first: if that fails, the widget keeps its old size.
void PictureBoxWidget::SetWidth(float value) {
  image_.Resize(WholePixels(value), image_.Height());
  PlaceWidget();
}

void PictureBoxWidget::SetHeight(float value) {
  image_.Resize(image_.Width(), WholePixels(value));
  PlaceWidget();
}

void PictureBoxWidget::Refresh() { repaint(); }

void PictureBoxWidget::Clear() {
  image_.Clear();
  Refresh();
}

void PictureBoxWidget::PlaceWidget() {
  setGeometry(WholePixels(left_), WholePixels(top_), image_.Width(), image_.Height());
}

void PictureBoxWidget::paintEvent(QPaintEvent* event) {
  if (image_.Width() == 0 || image_.Height() == 0) return;
  // A view of the persistent image, not a copy: same 0xFFRRGGBB layout.
  const QImage view(reinterpret_cast<const uchar*>(image_.Pixels()), image_.Width(), image_.Height(),
                    static_cast<qsizetype>(image_.Width()) * 4, QImage::Format_RGB32);
  QPainter painter(this);
  painter.drawImage(event->rect(), view, event->rect());
}

// Positions relative to this widget, so they shift when it moves.
void PictureBoxWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseDown(static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseMove(static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent*) { emit MouseUp(); }

}  // namespace viewer
