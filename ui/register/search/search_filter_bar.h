// The search bar above an account's register: the search field, the
// Filters button with the number of active filters, the clear button and a
// removable chip per active part of the account's query. Reads and writes
// the query through registerQueryProvider; typing reaches it 250 ms after
// the last key, on the register's clock. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace pv {

class Timer;
struct RegisterQuery;

struct SearchFilterBarOptions {
  std::function<void(bool)> focusChanged{};  // every focus change of the search field
  bool autofocus = false;                    // focus the field once, after the first frame
};

class SearchFilterBar final : public QWidget {
 public:
  static constexpr int kDebounceMs = 250;

  // `container` outlives the bar.
  SearchFilterBar(StateContainer& container, qint64 accountId, SearchFilterBarOptions options = {},
                  QWidget* parent = nullptr);
  ~SearchFilterBar() override;

  // Shows and edits another account's query; the field takes that
  // account's text.
  void setAccountId(qint64 accountId);
  [[nodiscard]] qint64 accountId() const noexcept { return accountId_; }
  // What the Filters button does: opens the filters dialog over the
  // account's query.
  void openFilters();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchAccount();
  void refreshSoon();
  void refresh();
  void rebuildChips(const RegisterQuery& query);
  void textEdited();
  void setQuery(const RegisterQuery& query);
  void clearAll();

  StateContainer& container_;
  qint64 accountId_;
  SearchFilterBarOptions options_;
  QLineEdit* field_;
  QToolButton* filters_;
  QLabel* badge_;
  QToolButton* clear_;
  QWidget* chips_;
  std::unique_ptr<Timer> debounce_;
  std::optional<QString> lastTaken_;
  std::vector<StateSubscription> accountWatches_;
  std::vector<StateSubscription> watches_;
  bool refreshPending_ = false;
  bool shownOnce_ = false;
};

}  // namespace pv
