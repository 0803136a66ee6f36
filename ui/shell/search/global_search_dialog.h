// The global search: a text field over a short result list. Typing is
// debounced; the results are rebuilt from the watched lists on each change.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "ui/shell/search/search_model.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace pv {

class Clock;
class Timer;

inline constexpr int kSearchDebounceMs = 250;

class GlobalSearchDialog final : public QDialog {
 public:
  // `ledger` is the watched lists as they are now; `act` runs a picked
  // result's action (select a report, land the register) before `choose`
  // is called with its section index.
  GlobalSearchDialog(std::shared_ptr<Clock> clock, SearchLedger ledger, SearchContext context,
                     std::function<void(const SearchResult&, const QString& query)> act,
                     std::function<void(int section)> choose, QWidget* parent = nullptr);
  ~GlobalSearchDialog() override;

  // A watched list changed.
  void setLedger(SearchLedger ledger);
  // Places the dialog at the top centre of `window`.
  void placeOver(const QWidget* window);
  [[nodiscard]] const SearchResults& results() const noexcept { return results_; }

 protected:
  void done(int result) override;

 private:
  void onQueryChanged(const QString& text);
  void pick(int row);
  void refresh();

  std::shared_ptr<Clock> clock_;
  SearchLedger ledger_;
  SearchContext context_;
  std::function<void(const SearchResult&, const QString&)> act_;
  std::function<void(int)> choose_;
  QString query_;
  std::unique_ptr<Timer> debounce_;
  SearchResults results_;
  QLineEdit* field_;
  QListWidget* list_;
  QLabel* note_;
};

}  // namespace pv
