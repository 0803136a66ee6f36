// The screen of the Splits section: a progress indicator while the
// document's split store loads, the reason when it cannot load, and then
// the splits and balances over that store, made again for a new store, a
// new date format or new page actions. While shown with an account signed
// in it offers an invitation captured from a link. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QStackedWidget;

namespace pv {

class StateContainer;

class SplitsPage final : public QWidget {
 public:
  explicit SplitsPage(StateContainer& state, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRefresh();
  // Offers a pending invitation once per captured link and signed-in user.
  void offerPendingInvite();
  void refresh();

  StateContainer& state_;
  QStackedWidget* stack_ = nullptr;
  QLabel* failure_ = nullptr;
  QWidget* home_ = nullptr;
  const void* shownStore_ = nullptr;
  bool refreshPending_ = false;
  std::optional<std::pair<int, QString>> offeredFor_;
};

}  // namespace pv
