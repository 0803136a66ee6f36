// The Document tab's security rows: whether the open document is encrypted,
// with the button that encrypts it or changes its password, and the notice
// of key containers on this machine that this version can no longer read.
// Neither keeps state; each follows the values it reads. UI thread only.
#pragma once

#include <QWidget>

#include "app/state/state_fwd.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class SecuritySection final : public QWidget {
 public:
  // `container` must outlive the row and the dialogs it opens.
  explicit SecuritySection(StateContainer& container, QWidget* parent = nullptr);

 private:
  void refresh();
  void act();

  StateContainer& container_;
  bool encrypted_ = false;
  QLabel* lock_;
  QLabel* text_;
  QPushButton* button_;
};

// Takes no space while the scan runs, when it failed and when it found
// nothing; otherwise a box in the error colours with the count and one
// path a line.
class StaleContainerNotice final : public QWidget {
 public:
  explicit StaleContainerNotice(StateContainer& container, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* message_;
  QVBoxLayout* paths_;
};

}  // namespace pv
