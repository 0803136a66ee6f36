// The frame of every calculator: a titled dialog over a wide window, a
// full-screen page (title bar, content, bottom bar) over a narrow one. Its
// content scrolls vertically; "OK" is the only action, and Escape closes
// it the same way. Object names: the frame "calc-frame", its title
// "calc-frame-title", the scroll area "calc-frame-content" and the button
// "calc-frame-ok". UI thread only.
#pragma once

#include <QDialog>
#include <QSize>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pv {

inline constexpr int kCalcCompactWidth = 600;

// The frame's bounds for a window size: a dialog between the two widths,
// at most `maxHeight` tall, from 600 px wide; else the full-screen form.
struct CalcFrameLayout {
  bool fullScreen = false;
  int minWidth = 0;
  int maxWidth = 0;
  int maxHeight = 0;

  friend bool operator==(const CalcFrameLayout&, const CalcFrameLayout&) = default;
};

[[nodiscard]] CalcFrameLayout calcFrameLayout(QSize window);

class CalcDialogFrame : public QDialog {
 public:
  // `parent` is the widget whose window the frame is laid out over.
  CalcDialogFrame(const QString& title, QWidget* parent);

  // The column the calculator's parts are added to.
  [[nodiscard]] QVBoxLayout& content() const noexcept { return *column_; }
  [[nodiscard]] bool isFullScreenForm() const noexcept { return layout_.fullScreen; }
  // The width given to the content, for the parts that follow it.
  [[nodiscard]] int contentWidth() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The form for the window's size, chosen once before the frame shows.
  void fitToWindow();

  QWidget* anchor_;
  CalcFrameLayout layout_;
  QLabel* title_;
  QScrollArea* scroll_;
  QVBoxLayout* column_;
  QPushButton* ok_;
  QWidget* bottomBar_;
};

}  // namespace pv
