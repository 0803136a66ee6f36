// The home cards that look back: the newest transactions in scope, the last
// twelve months' cash flow as bars and the net-worth trend as a line. They
// only lay out what the gathering pass computed. Object names:
// "home-recent" (rows "home-recent-row-<n>" from 0, or "home-recent-empty"),
// "home-cashflow" (a "moneyBarChart", or "home-cashflow-empty") and
// "home-net-worth" (holding "home-net-worth-panel" with its
// "moneyLineChart"). UI thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace pv {

class AppLocalizations;
class StateContainer;
struct CashflowPoint;
struct DashboardFigures;
struct DashboardSnapshot;
struct FinanceColors;

// What the activity cards are built from; every member must outlive the
// call, `container` and `page` the cards.
struct ActivityCardSources {
  StateContainer& container;
  QWidget* page;  // over which the register's notice shows
  const DashboardSnapshot& snapshot;
  const DashboardFigures& figures;
  const AppLocalizations& words;
  const FinanceColors& colours;
};

// "Recent transactions": the title goes to the register, a row lands the
// register on its transaction.
[[nodiscard]] QWidget* recentTransactionsCard(const ActivityCardSources& sources);

// "Cash flow — last 12 months": the title opens the cash-flow report of the
// last twelve months, a bar the transactions report of its month.
[[nodiscard]] QWidget* cashFlowCard(const ActivityCardSources& sources);

// "Net worth — last 12 months", or nothing at all (hidden, no size) for an
// empty trend. The point action is given the point's position.
class NetWorthPanel final : public QWidget {
 public:
  NetWorthPanel(const std::vector<CashflowPoint>& trend, const AppLocalizations& words,
                std::function<void()> titleAction, std::function<void(int)> pointAction, QWidget* parent = nullptr);
};

// The net-worth card with its reports: the title opens the cash-flow report
// of the last twelve months, a point the cash-flow report of its month.
[[nodiscard]] NetWorthPanel* netWorthTrendCard(const ActivityCardSources& sources);

}  // namespace pv
