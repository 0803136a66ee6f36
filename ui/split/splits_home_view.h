// The two tabs of the splits page under a "Redeem invite" button: the list
// of splits, from which the user creates, opens, deletes and shares them,
// and the balances between the people. The list follows the store's
// notices. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/state/state_subscription.h"
#include "ui/split/splits_page_actions.h"

class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace pv {

class SplitStore;
class StateContainer;
class StateSubscription;
struct SplitExpense;

struct SplitsHomeInputs {
  QString defaultCurrency = QStringLiteral("USD");
  std::function<QString(const QDate&)> dayFormatter{};  // none: rows show no day
  SplitsPageActions actions{};
  int skippedRows = 0;  // records the load could not read
};

// The list of splits with its "New split" button.
class SplitsList final : public QWidget {
 public:
  SplitsList(StateContainer& state, std::shared_ptr<SplitStore> store, SplitsHomeInputs inputs,
             QWidget* parent = nullptr);
  ~SplitsList() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void scheduleRefresh();
  void refresh();
  void placeNewButton();
  void openEditor(const std::optional<SplitExpense>& editing);
  void confirmDelete(const QString& uid);

  StateContainer& state_;
  std::shared_ptr<SplitStore> store_;
  SplitsHomeInputs inputs_;
  std::uint64_t listener_ = 0;
  std::unique_ptr<StateSubscription> marksWatch_;
  bool refreshPending_ = false;
  bool editing_ = false;

  QStackedWidget* stack_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowColumn_ = nullptr;
  QPushButton* newSplit_ = nullptr;
};

class SplitsHomeView final : public QWidget {
 public:
  SplitsHomeView(StateContainer& state, std::shared_ptr<SplitStore> store, SplitsHomeInputs inputs,
                 QWidget* parent = nullptr);

  [[nodiscard]] QTabWidget& tabs() const noexcept { return *tabs_; }

 private:
  QTabWidget* tabs_ = nullptr;
};

// "Split", or the description; the day and "with " the others, joined by " · ".
[[nodiscard]] QString splitRowTitle(const SplitExpense& expense);
[[nodiscard]] QString splitRowSubtitle(const SplitExpense& expense, const SplitStore& store,
                                       const std::function<QString(const QDate&)>& dayFormatter);

}  // namespace pv
