// A round colour swatch that is pressed to choose its colour: a 40 pixel
// circle with a ring (thick when selected), a check mark on the selected
// one in white or black, whichever reads on the colour, and an optional
// one-line caption below. It paints itself. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

namespace pv {

class Swatch final : public QAbstractButton {
 public:
  static constexpr int kDiameter = 40;
  static constexpr int kCaptionWidth = 64;
  static constexpr int kCaptionGap = 4;

  // `semanticsLabel` is the name assistive technology reads; without one
  // the caption is.
  Swatch(const QColor& colour, std::optional<QString> caption, std::optional<QString> semanticsLabel,
         QWidget* parent = nullptr);

  [[nodiscard]] const QColor& colour() const noexcept { return colour_; }
  [[nodiscard]] bool selected() const noexcept { return selected_; }
  void setSelected(bool selected);
  // The ring's colours: when selected, and otherwise.
  void setRingColours(const QColor& selected, const QColor& plain);
  // Whether the check mark is drawn in white (else black).
  [[nodiscard]] bool whiteCheck() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  std::optional<QString> caption_;
  bool selected_ = false;
  QColor selectedRing_ = Qt::black;
  QColor plainRing_ = Qt::gray;
};

}  // namespace pv
