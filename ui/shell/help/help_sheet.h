// The help panel: a modal layer over the window whose page sits at the
// right edge (380 wide, the whole width under a 520-wide window) and slides
// in from the right unless motion is reduced. The layer is a child of the
// window that dims its contents by painting over them, never a see-through
// window of its own: without a compositor such a window is drawn black.
// While it is up it takes the clicks, the keys and the focus of the window.
// UI thread only; its future finishes there when the panel closes.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace pv {

class StateContainer;

inline constexpr int kHelpPanelWidth = 380;
inline constexpr int kHelpPanelFullWidthBelow = 520;
inline constexpr int kHelpPanelSlideMs = 220;

class HelpSheet final : public QWidget {
 public:
  // Covers `window`; `animate` slides the page in.
  HelpSheet(QWidget* window, const QString& text, const QString& title, bool animate);
  ~HelpSheet() override;

  [[nodiscard]] QWidget* page() const noexcept { return page_; }
  // Null when the panel was shown without motion.
  [[nodiscard]] QPropertyAnimation* slide() const noexcept { return slide_; }
  // Runs once, when the panel closes.
  void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
  // Closes the panel, as its close button does.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  // Tab goes round the panel's own controls only.
  bool focusNextPrevChild(bool next) override;
  // Follows the window's resizes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QRect pageRect() const;

  QWidget* window_;  // the parent: it outlives the layer
  QWidget* page_;
  QPropertyAnimation* slide_ = nullptr;
  bool animate_;
  QPointer<QWidget> focusBefore_;
  std::function<void()> onClosed_;
};

// Shows the panel over the window of `context`; finishes when it closes.
QFuture<void> showHelpSheet(QWidget* context, StateContainer& container, const QString& text, const QString& title);

}  // namespace pv
