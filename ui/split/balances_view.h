// The Balances tab: who owes whom in each currency, with "Settle" on every
// debt, or "All settled up 🎉" when nothing is owed; lines under the list
// name what was left out. Redrawn whenever the store tells of a change or
// the number marks change. UI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/state/state_subscription.h"
#include "split/model/transfer.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

class SplitStore;
class StateContainer;
class StateSubscription;

class BalancesView final : public QWidget {
 public:
  // `skippedRows`: the stored records the load could not read.
  BalancesView(StateContainer& state, std::shared_ptr<SplitStore> store, int skippedRows = 0,
               QWidget* parent = nullptr);
  ~BalancesView() override;

 private:
  void scheduleRefresh();
  void refresh();
  void settle(const QString& currency, const Transfer& transfer);

  StateContainer& state_;
  std::shared_ptr<SplitStore> store_;
  int skippedRows_;
  std::uint64_t listener_ = 0;
  std::unique_ptr<StateSubscription> marksWatch_;
  bool refreshPending_ = false;
  bool settling_ = false;

  QStackedWidget* stack_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowColumn_ = nullptr;
};

}  // namespace pv
