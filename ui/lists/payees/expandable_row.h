// A row of a list that opens to show more lines: an optional leading
// control, a title on one line cut with an ellipsis, a subtitle, and an
// arrow that opens and closes the lines under it. The lines are made the
// first time the row opens. UI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace pv {

// One line of text cut with an ellipsis to the width it is given; the full
// text stays its tooltip.
class ElidedLine final : public QLabel {
 public:
  explicit ElidedLine(QString text, QWidget* parent = nullptr);
  [[nodiscard]] const QString& fullText() const noexcept { return full_; }
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString full_;
};

class ExpandableRow final : public QWidget {
 public:
  // `fillLines` adds the lines shown when open, once.
  ExpandableRow(const QString& title, const QString& subtitle, std::function<void(QVBoxLayout&)> fillLines,
                QWidget* parent = nullptr);

  // Placed before the title; the row keeps it.
  void setLeading(QWidget* leading);
  void setExpanded(bool expanded);
  [[nodiscard]] bool isExpanded() const noexcept { return expanded_; }
  [[nodiscard]] ElidedLine& title() const noexcept { return *title_; }
  [[nodiscard]] QLabel& subtitle() const noexcept { return *subtitle_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* header_;
  ElidedLine* title_;
  QLabel* subtitle_;
  QToolButton* toggle_;
  QWidget* lines_ = nullptr;
  std::function<void(QVBoxLayout&)> fillLines_;
  bool expanded_ = false;
};

// A dense line under an open row, wrapped onto at most `maxLines` lines.
[[nodiscard]] QLabel* denseLine(const QString& text, int maxLines, QWidget* parent = nullptr);

}  // namespace pv
