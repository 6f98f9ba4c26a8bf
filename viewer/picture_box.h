// Picture1: the picture box the decoder paints into. A borderless child of
// Form1's inner area showing a persistent image (SetPixel draws into it
// through hdc(); Refresh puts it on the screen) under the four-headed move
// cursor, and reporting mouse events with positions relative to itself.
#pragma once

#include <QWidget>

#include "platform/persistent_picture_box.h"

namespace viewer {

class PictureBoxWidget : public QWidget, public platform::PersistentPictureBox {
  Q_OBJECT

 public:
  // Starts at (left, top) with a size of width x height pixels, cleared.
  PictureBoxWidget(QWidget* parent, int left, int top, int width, int height);

  void Refresh() override;
  // Screen and persistent image take the background colour.
  void Clear();

 signals:
  void MouseDown(float x, float y);
  void MouseMove(float x, float y);
  void MouseUp();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The widget sits on the nearest whole pixel of the position as set.
  void Moved() override { PlaceWidget(); }
  void Sized() override { PlaceWidget(); }
  void PlaceWidget();
};

}  // namespace viewer
