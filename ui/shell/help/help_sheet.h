// The help panel: a modal layer over the window whose page sits at the
// right edge (380 wide, the whole width under a 520-wide window) and slides
// in from the right unless motion is reduced. UI thread only; its future
// finishes there when the panel closes.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

class QPropertyAnimation;

namespace pv {

class StateContainer;

inline constexpr int kHelpPanelWidth = 380;
inline constexpr int kHelpPanelFullWidthBelow = 520;
inline constexpr int kHelpPanelSlideMs = 220;

class HelpSheet final : public QDialog {
 public:
  // Covers `window`; `animate` slides the page in.
  HelpSheet(QWidget* window, const QString& text, const QString& title, bool animate);

  [[nodiscard]] QWidget* page() const noexcept { return page_; }
  // Null when the panel was shown without motion.
  [[nodiscard]] QPropertyAnimation* slide() const noexcept { return slide_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Follows the window's moves and resizes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QRect pageRect() const;

  QWidget* window_;
  QWidget* page_;
  QPropertyAnimation* slide_ = nullptr;
  bool animate_;
};

// Shows the panel over the window of `context`; finishes when it closes.
QFuture<void> showHelpSheet(QWidget* context, StateContainer& container, const QString& text, const QString& title);

}  // namespace pv
