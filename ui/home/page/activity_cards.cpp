#include "ui/home/page/activity_cards.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>
#include <set>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/text/app_localizations.h"
#include "core/period.h"
#include "database/schema/ledger_codes.h"
#include "reports/criteria/report_kind.h"
#include "ui/charts/money_bar_chart.h"
#include "ui/charts/money_line_chart.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/home_actions.h"
#include "ui/home/page/home_card_parts.h"

namespace pv {
namespace {

constexpr int kChartHeight = 200;

QColor mutedInk(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

void paintText(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

QLabel* mutedText(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  paintText(*label, mutedInk(*label));
  return label;
}

// The bars' and points' labels: the two-digit month of "2025-03".
QStringList monthLabels(const std::vector<CashflowPoint>& points) {
  QStringList labels;
  for (const CashflowPoint& point : points) labels.push_back(point.label.mid(5));
  return labels;
}

QString orEmpty(const std::map<qint64, QString>& names, const std::optional<qint64>& id) {
  if (!id.has_value()) return {};
  const auto found = names.find(*id);
  return found == names.end() ? QString() : found->second;
}

HomeRowContent recentRow(const LedgerTransaction& transaction, const ActivityInputs& inputs,
                         const FinanceColors& colours, const QFont& base) {
  const TransactionType kind = transactionTypeOfCode(transaction.type);
  const QString payee = orEmpty(inputs.payeeNames, transaction.payeeId);
  const QString category = orEmpty(inputs.categoryNames, transaction.categoryId);
  HomeRowContent row;
  switch (kind) {
    case TransactionType::transfer:
      row.icon = AppIcon::transfer;
      row.iconColour = colours.transfer;
      break;
    case TransactionType::deposit:
      row.icon = AppIcon::arrowDownLeft;
      row.iconColour = colours.positive;
      break;
    case TransactionType::withdrawal:
      row.icon = AppIcon::arrowUpRight;
      row.iconColour = colours.negative;
      break;
  }
  if (!payee.isEmpty()) {
    row.title = payee;
  } else if (kind == TransactionType::transfer) {
    row.title = QStringLiteral("Transfer");
  } else {
    row.title = category.isEmpty() ? QStringLiteral("Transaction") : category;
  }
  if (!category.isEmpty()) row.subtitle = category;
  row.date = inputs.dateFormat.monthDay(transaction.date);
  row.dateFont = base;
  row.dateFont.setPointSizeF(base.pointSizeF() * 0.85);
  const auto style = inputs.accountStyles.find(transaction.accountId);
  const MoneyStyle& money = style == inputs.accountStyles.end() ? inputs.fallbackStyle : style->second;
  // U+2212 for everything but a deposit, transfers included.
  row.amount = (kind == TransactionType::deposit ? QStringLiteral("+") : QStringLiteral("\u2212")) +
               money.format(transaction.amount.abs());
  row.amountFont = base;
  row.amountFont.setWeight(QFont::DemiBold);
  row.amountColour = row.iconColour;
  return row;
}

}  // namespace

QWidget* recentTransactionsCard(const ActivityCardSources& sources) {
  // Made under the page so that it takes the page's palette at once.
  auto* body = new QWidget(sources.page);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const std::vector<LedgerTransaction>& recent = sources.figures.activity.recent;
  if (recent.empty()) {
    rows->addWidget(mutedText(QStringLiteral("home-recent-empty"), QStringLiteral("No transactions yet"), body));
  } else {
    std::map<qint64, QString> accountNames;
    std::set<qint64> scopeIds;
    for (const Account& account : sources.snapshot.accounts) {
      accountNames.emplace(account.id, account.name);
      scopeIds.insert(account.id);
    }
    StateContainer& container = sources.container;
    QWidget* const page = sources.page;
    for (std::size_t i = 0; i < recent.size(); ++i) {
      const QString name = QStringLiteral("home-recent-row-%1").arg(i);
      auto* row = new HomeRow(
          name, recentRow(recent[i], sources.snapshot.activity, sources.colours, body->font()),
          [&container, page, transaction = recent[i], accountNames, scopeIds] {
            openTransactionInRegister(container, page, transaction, accountNames, scopeIds);
          },
          body);
      if (auto* date = row->findChild<QLabel*>(name + QStringLiteral("-date"))) paintText(*date, mutedInk(*row));
      rows->addWidget(row);
    }
  }
  StateContainer& container = sources.container;
  return new HomePanel(QStringLiteral("home-recent"), sources.words.homeCardRecent(), body,
                       [&container] { goToDestination(container, DestinationId::register_); });
}

QWidget* cashFlowCard(const ActivityCardSources& sources) {
  const std::vector<CashflowPoint>& points = sources.figures.activity.lastTwelveMonths;
  bool anyFlow = false;
  for (const CashflowPoint& point : points) anyFlow = anyFlow || !point.amount.isZero();
  StateContainer& container = sources.container;
  QWidget* body = nullptr;
  if (!anyFlow) {
    body = new QWidget(sources.page);
    auto* centre = new QVBoxLayout(body);
    centre->addWidget(mutedText(QStringLiteral("home-cashflow-empty"), QStringLiteral("No activity yet"), body), 0,
                      Qt::AlignCenter);
  } else {
    auto* chart = new MoneyBarChart(sources.page);
    MoneyBarChart::Data data;
    data.labels = monthLabels(points);
    std::vector<QDate> months;
    for (const CashflowPoint& point : points) {
      data.values.push_back(point.amount.toDouble());
      months.push_back(point.date);
    }
    data.positiveColor = sources.colours.positive;
    data.negativeColor = sources.colours.negative;
    data.semanticLabel = QStringLiteral("Cash flow bar chart for the last 12 months");
    data.onBarTap = [&container, months](int index) {
      if (index < 0 || static_cast<std::size_t>(index) >= months.size()) return;
      openReportPreset(container, ReportKind::transactions, monthPeriod(months[static_cast<std::size_t>(index)]));
    };
    chart->setData(std::move(data));
    body = chart;
  }
  body->setFixedHeight(kChartHeight);
  return new HomePanel(QStringLiteral("home-cashflow"), sources.words.homeCardCashFlow(), body, [&container] {
    openReportPreset(container, ReportKind::cashflow, Period(PeriodType::last12Months));
  });
}

NetWorthPanel::NetWorthPanel(const std::vector<CashflowPoint>& trend, const AppLocalizations& words,
                             std::function<void()> titleAction, std::function<void(int)> pointAction,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("home-net-worth"));
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  if (trend.empty()) {
    setFixedSize(0, 0);
    setVisible(false);
    return;
  }
  auto* chart = new MoneyLineChart();
  MoneyLineChart::Data line;
  line.labels = monthLabels(trend);
  for (const CashflowPoint& point : trend) line.values.push_back(point.opening.toDouble());
  line.color = palette().color(QPalette::Highlight);
  line.semanticLabel = QStringLiteral("Net worth trend line chart for the last 12 months");
  line.onPointTap = std::move(pointAction);
  chart->setData(std::move(line));
  chart->setFixedHeight(kChartHeight);
  frame->addWidget(
      new HomePanel(QStringLiteral("home-net-worth-panel"), words.homeCardNetWorthTrend(), chart, std::move(titleAction)));
}

NetWorthPanel* netWorthTrendCard(const ActivityCardSources& sources) {
  const std::vector<CashflowPoint>& trend = sources.figures.activity.netWorthTrend;
  std::vector<QDate> months;
  for (const CashflowPoint& point : trend) months.push_back(point.date);
  StateContainer& container = sources.container;
  return new NetWorthPanel(
      trend, sources.words,
      [&container] { openReportPreset(container, ReportKind::cashflow, Period(PeriodType::last12Months)); },
      [&container, months](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= months.size()) return;
        openReportPreset(container, ReportKind::cashflow, monthPeriod(months[static_cast<std::size_t>(index)]));
      },
      sources.page);
}

}  // namespace pv
