// A panel on a light tint of the palette's highlight, its corners rounded by
// 12 pixels: the notices that stand in a form or above a report. It paints
// itself, no style sheet. UI thread only.
#pragma once

#include <QWidget>

namespace pv {

class TintedPanel : public QWidget {
 public:
  static constexpr int kRadius = 12;
  static constexpr int kTintAlpha = 36;  // of 255

  explicit TintedPanel(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pv
