// A label that shows at most a given number of lines of its text, the last
// one cut with an ellipsis when the text does not fit the width. The full
// text stays readable through fullText() and the tooltip. UI thread only.
#pragma once

#include <QLabel>
#include <QString>

namespace pv {

class ElidedLinesLabel final : public QLabel {
 public:
  explicit ElidedLinesLabel(int maxLines = 1, QWidget* parent = nullptr);
  // One line of `text`.
  ElidedLinesLabel(const QString& text, QWidget* parent);

  void setFullText(const QString& text);
  [[nodiscard]] const QString& fullText() const noexcept { return full_; }
  void setMaxLines(int lines);
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  QString full_;
  int maxLines_;
};

// The first `maxLines` lines of `text` broken at `width` in `font` (between
// words, inside a word only when it is wider than a line), the last one
// elided when more was left; "\n" between the lines.
[[nodiscard]] QString elidedLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace pv
