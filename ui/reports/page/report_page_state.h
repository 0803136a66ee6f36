// The reports page's value: waits for the ledger values, derives the
// criteria in force and the portfolio scope, and builds the report of the
// selected kind from the open document's complete lists. Made again only
// when a value it watches changes, never on a paint: the inputs are taken on
// the UI thread, the report is built from that snapshot on a pool thread,
// and the result of a run that a newer one replaced is dropped. The value
// is for the UI thread only.
#pragma once

#include <QString>

#include <QDate>

#include <memory>
#include <set>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "reports/builder/report_data.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"

namespace pv {

// One recomputation's outcome: waiting, failed (with the error's text) or a
// report with what the bars around it are given.
struct ReportPageOutcome {
  enum class Status { waiting, failed, shown };
  Status status = Status::waiting;
  QString error;

  ReportKind kind = ReportKind::category;
  ReportCriteria effective;
  std::vector<Account> accountsInScope;
  std::vector<Category> categories;  // all, in the list's order
  std::vector<Payee> payees;
  ReportData data;
  bool showEmpty = false;
};

// A fresh object for every recomputation, so that each reaches the page.
using ReportPageValue = std::shared_ptr<const ReportPageOutcome>;

// Loading while a run is under way; never failed (a run's failure is a
// failed outcome). Made only while something listens: nothing computes for
// a hidden page.
extern const FutureProvider<ReportPageValue> reportPageProvider;

// The criteria in force on `today`: the kind's default period, stale ids
// pruned (tags only while the tag filter is on and the tags are known),
// then the kind's fixed period marked as chosen with the date filter on.
[[nodiscard]] ReportCriteria effectiveReportCriteria(const ReportCriteria& stored, ReportKind kind,
                                                     const std::vector<Account>& accounts,
                                                     const std::vector<Category>& categories,
                                                     const std::vector<Payee>& payees,
                                                     const std::vector<Tag>* tags, QDate today);

// The category ids a drill-down on the row labelled `label` opens, in the
// order of `categories`; empty when none matches.
[[nodiscard]] std::set<qint64> drillDownCategoryIds(ReportKind kind, const QString& label,
                                                    const std::vector<Category>& categories);

}  // namespace pv
