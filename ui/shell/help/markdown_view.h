// Draws a help text: its blocks top to bottom, left-aligned, headings in the
// title styles, paragraphs and bullets with their bold runs.
#pragma once

#include <QWidget>

namespace pv {

class MarkdownView final : public QWidget {
 public:
  MarkdownView(const QString& text, QWidget* parent = nullptr);
};

// A paragraph's runs as rich text: each run escaped, the bold ones in a
// span of weight 700.
[[nodiscard]] QString inlineRichText(const QString& text);

}  // namespace pv
