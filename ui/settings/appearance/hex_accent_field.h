// The field where a custom accent is typed in hexadecimal, with its "Apply"
// button. It keeps its text and error for as long as it lives: a change of
// the accent elsewhere does not rewrite it. UI thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

// The colour of a typed text: blanks around it and every "#" dropped, six
// digits read as RRGGBB (opaque) and eight as AARRGGBB; none for anything
// else. Pure.
[[nodiscard]] std::optional<QRgb> parseHexAccent(const QString& text);
// "#" and the colour's red, green and blue as six upper-case digits.
[[nodiscard]] QString hexAccentText(const QColor& colour);

class HexAccentField final : public QWidget {
 public:
  static constexpr int kFieldWidth = 200;

  // Starts with `initial` written out, or empty; `onChange` gets each colour
  // applied.
  HexAccentField(std::optional<QColor> initial, std::function<void(const QColor&)> onChange,
                 QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit& field() const noexcept { return *field_; }
  [[nodiscard]] QString errorText() const;

 private:
  void apply();

  std::function<void(const QColor&)> onChange_;
  QLineEdit* field_;
  QPushButton* apply_;
  QLabel* error_;
};

}  // namespace pv
