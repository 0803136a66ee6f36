// The row of filter buttons of the filters panel: Set dates, Accounts,
// Categories, Payees, Tags and Text. Each button opens its dialog and hands
// every confirmed change to the on-change function at once; the buttons
// keep no criteria of their own beyond the last ones they were given to
// draw. UI thread.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/filters/filter_choices.h"

class QPushButton;

namespace pv {

struct ReportFilterRows {
  std::vector<Account> accounts;
  std::vector<Category> categories;
  std::vector<Payee> payees;
};

// Object names "report-filter-dates", "report-filter-accounts",
// "report-filter-categories", "report-filter-payees", "report-filter-tags",
// "report-filter-text".
class ReportFilterButtons final : public QWidget {
 public:
  ReportFilterButtons(StateContainer& container, ReportCriteria criteria,
                      std::function<void(ReportCriteria)> onChange, ReportFilterRows rows, bool offerDates,
                      QWidget* parent = nullptr);

  // Draws the captions for `criteria`; presses from now on start from it.
  void setCriteria(ReportCriteria criteria);
  void setOfferDates(bool offer);

 private:
  enum class List { accounts, categories, payees, tags };

  void redraw();
  void pressList(List list);
  void openList(List list, const std::vector<FilterChoice>& choices);
  void withTagChoices(std::function<void(std::vector<FilterChoice>)> then);
  void askText();
  void setDates();

  StateContainer& container_;
  ReportCriteria criteria_;
  std::function<void(ReportCriteria)> onChange_;
  ReportFilterRows rows_;
  std::vector<FilterChoice> accountChoices_;
  std::vector<FilterChoice> payeeChoices_;
  StateSubscription tagsWatch_;
  QPushButton* dates_;
  QPushButton* accounts_;
  QPushButton* categories_;
  QPushButton* payees_;
  QPushButton* tags_;
  QPushButton* text_;
};

}  // namespace pv
