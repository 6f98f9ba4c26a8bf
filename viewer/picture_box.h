// Picture1: the picture box the decoder paints into. A borderless child of
// Form1's inner area showing a persistent image (SetPixel draws into it
// through hdc(); Refresh puts it on the screen) under the four-headed move
// cursor, and reporting mouse events with positions relative to itself.
#pragma once

#include <QWidget>

#include "platform/persistent_image.h"
#include "platform/picture_box.h"

namespace viewer {

class PictureBoxWidget : public QWidget, public platform::PictureBox {
  Q_OBJECT

 public:
  // Starts at (left, top) with a size of width x height pixels, cleared.
  PictureBoxWidget(QWidget* parent, int left, int top, int width, int height);
  ~PictureBoxWidget() override;

  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return static_cast<float>(image_.Width()); }
  float Height() const override { return static_cast<float>(image_.Height()); }
  void SetLeft(float value) override;
  void SetTop(float value) override;
  void SetWidth(float value) override;
  void SetHeight(float value) override;
  void Refresh() override;
  platform::HDC hdc() override { return hdc_; }

  // Screen and persistent image take the background colour.
  void Clear();
  const platform::PersistentImage& Image() const { return image_; }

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
  void PlaceWidget();

  platform::PersistentImage image_;
  platform::HDC hdc_;
  // Positions are kept as set, fractions included; the widget itself sits on
  // the nearest whole pixel.
  float left_;
  float top_;
};

}  // namespace viewer
