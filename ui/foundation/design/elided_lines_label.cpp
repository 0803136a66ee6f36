#include "ui/foundation/design/elided_lines_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMargins>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "ui/foundation/design/literal_text.h"

namespace pv {

QString elidedLines(const QString& text, const QFont& font, int width, int maxLines) {
  if (width <= 0 || maxLines < 1) return text;
  QTextLayout layout(text, font);
  // A word wider than the line (a long name without blanks) is broken.
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (static_cast<int>(lines.size()) == maxLines - 1) {
      // The last line shown takes the rest of the text, cut to fit.
      const QString rest = text.mid(line.textStart());
      lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join(u'\n');
}

ElidedLinesLabel::ElidedLinesLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(std::max(1, maxLines)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
}

ElidedLinesLabel::ElidedLinesLabel(const QString& text, QWidget* parent) : ElidedLinesLabel(1, parent) {
  setFullText(text);
}

void ElidedLinesLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(plainAutoText(text));
  refresh();
}

void ElidedLinesLabel::setMaxLines(int lines) {
  maxLines_ = std::max(1, lines);
  refresh();
  updateGeometry();
}

QSize ElidedLinesLabel::minimumSizeHint() const {
  return {0, fontMetrics().lineSpacing()};
}

QSize ElidedLinesLabel::sizeHint() const {
  const int lines = static_cast<int>(text().count(u'\n')) + 1;
  // Rounded up, and a pixel over: cut at just its width, the text would
  // lose its last letter to the ellipsis.
  const int whole = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_))) + 1;
  const QMargins margins = contentsMargins();
  return {whole + margins.left() + margins.right(), fontMetrics().lineSpacing() * std::min(lines, maxLines_)};
}

void ElidedLinesLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLinesLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) refresh();
}

void ElidedLinesLabel::refresh() {
  const QString shown = elidedLines(full_, font(), contentsRect().width(), maxLines_);
  if (shown != text()) {
    setText(shown);
    updateGeometry();
  }
}

}  // namespace pv
