#include "ui/accounts/form/growing_text_field.h"

#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace pv {

GrowingTextField::GrowingTextField(const QString& text, int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(text, parent), minLines_(minLines), maxLines_(std::max(minLines, maxLines)) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
  fit();
}

int GrowingTextField::linesShown() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    lines += layout != nullptr && layout->lineCount() > 0 ? layout->lineCount() : 1;
  }
  return std::max(lines, 1);
}

void GrowingTextField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fit();
}

void GrowingTextField::fit() {
  const int lines = std::clamp(linesShown(), minLines_, maxLines_);
  const int height = lines * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth();
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace pv
