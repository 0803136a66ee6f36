// The export and print controls in a list screen's header. Below a window
// width of 600 logical pixels they shrink to symbol buttons, and the pair
// becomes one share menu that ends with "Print". UI thread only.
#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

#include "ui/foundation/design/pill_button.h"

#include <functional>

class QMenu;

namespace pv {

inline constexpr int kCompactWindowWidth = 600;  // narrower windows show compact controls

// Whether the window holding `widget` is narrower than 600 pixels.
[[nodiscard]] bool isCompactWindow(const QWidget& widget);

// Common to the controls: re-shapes itself when its window's width crosses
// the compact line.
class WindowWidthFollower : public QWidget {
 public:
  explicit WindowWidthFollower(QWidget* parent = nullptr);

 protected:
  virtual void reshape(bool compact) = 0;
  // Shapes the control for its window now and from then on; called once
  // the derived control is made.
  void start();
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  bool started_ = false;
  QWidget* watched_ = nullptr;
  int shaped_ = -1;  // -1 before the first shape, else 0 wide, 1 compact
};

// "Export": a menu of "CSV", "HTML" and "TXT"; `onExport` gets the key.
class ListExportPill final : public WindowWidthFollower {
 public:
  ListExportPill(QString exportLabel, std::function<void(const QString&)> onExport, QWidget* parent = nullptr);
  [[nodiscard]] QToolButton& button() const noexcept { return *button_; }

 protected:
  void reshape(bool compact) override;

 private:
  QString label_;
  PillButton* button_;
};

// "Print": calls `onPrint`.
class ListPrintPill final : public WindowWidthFollower {
 public:
  ListPrintPill(QString printLabel, std::function<void()> onPrint, QWidget* parent = nullptr);
  [[nodiscard]] QToolButton& button() const noexcept { return *button_; }

 protected:
  void reshape(bool compact) override;

 private:
  QString label_;
  PillButton* button_;
};

// Both actions: one share menu when compact, the two pills 8 pixels apart
// otherwise.
class ListActions final : public WindowWidthFollower {
 public:
  ListActions(QString exportLabel, QString printLabel, std::function<void(const QString&)> onExport,
              std::function<void()> onPrint, QWidget* parent = nullptr);

 protected:
  void reshape(bool compact) override;

 private:
  PillButton* menuButton_;
  ListExportPill* exportPill_;
  ListPrintPill* printPill_;
};

}  // namespace pv
