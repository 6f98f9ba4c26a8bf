#include "viewer/picture_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace viewer {

using platform::WholePixels;

PictureBoxWidget::PictureBoxWidget(QWidget* parent, int left, int top, int width, int height)
    : QWidget(parent), PersistentPictureBox(static_cast<float>(left), static_cast<float>(top), width, height) {
  setObjectName("Picture1");
  setCursor(Qt::SizeAllCursor);
  // paintEvent covers every pixel from the persistent image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  PlaceWidget();
}

// Only the rows written since the last Refresh: during a decode, a band.
void PictureBoxWidget::Refresh() {
  const platform::PersistentImage::Rows rows = MutableImage().TakeChangedRows();
  if (rows.top < rows.bottom) repaint(0, rows.top, width(), rows.bottom - rows.top);
}

void PictureBoxWidget::Clear() {
  MutableImage().Clear();
  Refresh();
}

void PictureBoxWidget::PlaceWidget() {
  setGeometry(WholePixels(Left()), WholePixels(Top()), Image().Width(), Image().Height());
}

void PictureBoxWidget::paintEvent(QPaintEvent* event) {
  const platform::PersistentImage& image = Image();
  if (image.Width() == 0 || image.Height() == 0) return;
  QPainter painter(this);
  // A view of the persistent image's stored pixels, not a copy: same
  // 0xFFRRGGBB layout. The rest of the box is the background.
  const platform::PixelRect rect = image.Stored();
  const QRect storedArea(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  const QRect stored = event->rect() & storedArea;
  if (!stored.isEmpty()) {
    const uint32_t* first = image.Pixels() + static_cast<ptrdiff_t>(rect.top) * image.Stride() + rect.left;
    const QImage view(reinterpret_cast<const uchar*>(first), storedArea.width(), storedArea.height(),
                      static_cast<qsizetype>(image.Stride()) * 4, QImage::Format_RGB32);
    painter.drawImage(stored, view, stored.translated(-storedArea.topLeft()));
  }
  for (const QRect& background : QRegion(event->rect()) - storedArea) {
    painter.fillRect(background, QColor::fromRgb(image.Background()));
  }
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
