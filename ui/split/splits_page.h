// The screen of the Splits section: a progress indicator while the
// document's split store loads, the reason when it cannot load, and then
// the splits and balances over that store, made again for a new store, a
// new date format or new page actions. UI thread only.
#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace pv {

class StateContainer;

class SplitsPage final : public QWidget {
 public:
  explicit SplitsPage(StateContainer& state, QWidget* parent = nullptr);

 private:
  void scheduleRefresh();
  void refresh();

  StateContainer& state_;
  QStackedWidget* stack_ = nullptr;
  QLabel* failure_ = nullptr;
  QWidget* home_ = nullptr;
  const void* shownStore_ = nullptr;
  bool refreshPending_ = false;
};

}  // namespace pv
