// The tick list of one report filter: every choice with a tri-state box
// whose state follows from the ids ticked, "Select all", "Clear all", and
// nothing applied before "Done". UI thread.
#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "reports/filters/filter_choices.h"

class QListWidget;

namespace pv {

// Object names: "filter-list-dialog", "filter-list" (one row per choice, in
// order), "filter-list-select-all", "filter-list-clear-all",
// "filter-list-cancel", "filter-list-done".
class FilterListDialog final : public QDialog {
 public:
  FilterListDialog(const QString& label, std::vector<FilterChoice> choices, std::set<qint64> initial,
                   QWidget* parent = nullptr);

  // The working ticks; what "Done" gives.
  [[nodiscard]] const std::set<qint64>& chosen() const noexcept { return chosen_; }
  [[nodiscard]] QListWidget& list() const noexcept { return *list_; }
  // A tap on row `row`, as a click on it does.
  void tap(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  std::vector<FilterChoice> choices_;
  std::set<qint64> chosen_;
  QListWidget* list_;
};

// The ticked set after "Done"; none when cancelled or dismissed.
[[nodiscard]] std::optional<std::set<qint64>> showFilterListDialog(QWidget* context,
                                                                    std::vector<FilterChoice> choices,
                                                                    std::set<qint64> initial, const QString& label);

// The text filter's dialog: one field seeded with `initial`; Enter and
// "Done" give its text, "Cancel" and dismissing none. Object names
// "text-filter-dialog", "text-filter-field", "text-filter-cancel",
// "text-filter-done".
[[nodiscard]] std::optional<QString> askFilterText(QWidget* context, const QString& initial);

}  // namespace pv
