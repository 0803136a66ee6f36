// A plain-text field that grows with its text between a least and a most
// number of lines, then scrolls. Tab moves on instead of typing a tab.
// UI thread only.
#pragma once

#include <QPlainTextEdit>

namespace pv {

class GrowingTextField final : public QPlainTextEdit {
 public:
  GrowingTextField(const QString& text, int minLines, int maxLines, QWidget* parent = nullptr);

  // The lines the text takes at the field's width, wrapped lines counted.
  [[nodiscard]] int linesShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  int minLines_;
  int maxLines_;
};

}  // namespace pv
