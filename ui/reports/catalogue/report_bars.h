// The bars above the report: the portfolio scope, the filter bar (period,
// filters button, option switches) and the line naming the filters in
// force. None keeps criteria of its own: each stores a changed copy of the
// effective criteria it was last given, never of the stored value. UI
// thread.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace pv {

class FlowLayout;
class ReportFiltersButton;
class StateContainer;
struct Portfolio;

// What the reports page hands the bars after each recomputation.
struct ReportBarInputs {
  ReportKind kind = ReportKind::category;
  ReportCriteria effective;  // the criteria in force on the page, never null
  std::vector<Account> accountsInScope;
  std::vector<Category> categories;
  std::vector<Payee> payees;

  [[nodiscard]] bool closedAccountInScope() const;
};

// A switch followed by its label; the switch carries the label as its
// accessible name and alone reacts to the pointer. The switch's object name
// is the key given, the label's the key + "-label".
class ReportToggle final : public QWidget {
 public:
  ReportToggle(const char* key, const QString& label, bool value, std::function<void(bool)> change,
               QWidget* parent = nullptr);
  [[nodiscard]] QCheckBox& control() const noexcept { return *switch_; }

 private:
  QCheckBox* switch_;
};

// Takes no room below two portfolios. Object names "report-scope",
// "report-scope-portfolio", "report-scope-consolidated".
class ReportScopeBar final : public QWidget {
 public:
  explicit ReportScopeBar(StateContainer& container, QWidget* parent = nullptr);

 private:
  void redraw();

  StateContainer& container_;
  QToolButton* portfolio_;
  QToolButton* consolidated_;
  // As last told: a value may tell its listeners while it is being made,
  // when reading it again is refused.
  std::shared_ptr<const std::vector<Portfolio>> portfolios_;  // null without a value
  qint64 activePortfolio_ = 0;
  bool consolidatedChoice_ = false;
};

// Object names "report-period" (absent for the last-30-days kind),
// "report-filters-button", "report-toggle-transfers",
// "report-toggle-subtotals", "report-toggle-zero-rows".
class ReportFilterBar final : public QWidget {
 public:
  static constexpr int kNarrowBelow = 480;
  ReportFilterBar(StateContainer& container, ReportBarInputs inputs, QWidget* parent = nullptr);

  void setInputs(ReportBarInputs inputs);
  [[nodiscard]] bool narrow() const { return width() < kNarrowBelow; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void fitPeriod();
  void store(ReportCriteria criteria);
  void openFilters();

  StateContainer& container_;
  ReportBarInputs inputs_;
  FlowLayout* row_;
  QComboBox* period_ = nullptr;
  ReportFiltersButton* filters_ = nullptr;
};

// The "Filtered by: ..." line with "Clear filters"; takes no room while no
// filter is in force. Object names "report-active-filters",
// "report-active-filters-text", "report-clear-filters".
class ReportActiveFilterLine final : public QWidget {
 public:
  ReportActiveFilterLine(StateContainer& container, ReportBarInputs inputs, QWidget* parent = nullptr);
  void setInputs(ReportBarInputs inputs);

 private:
  void redraw();

  StateContainer& container_;
  ReportBarInputs inputs_;
  QLabel* text_;
};

}  // namespace pv
