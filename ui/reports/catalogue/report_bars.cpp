#include "ui/reports/catalogue/report_bars.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/period.h"
#include "database/tables/portfolios_table.h"
#include "reports/filters/filter_texts.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/reports/filters/report_filters_button.h"
#include "ui/reports/filters/report_filters_panel.h"
#include "ui/reports/filters/report_period_texts.h"

namespace pv {

bool ReportBarInputs::closedAccountInScope() const {
  return std::any_of(accountsInScope.begin(), accountsInScope.end(), [](const Account& a) { return a.isClosed; });
}

// ----- toggle -----

ReportToggle::ReportToggle(const char* key, const QString& label, bool value, std::function<void(bool)> change,
                           QWidget* parent)
    : QWidget(parent), switch_(new QCheckBox(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  switch_->setObjectName(QString::fromLatin1(key));
  switch_->setAccessibleName(label);
  switch_->setChecked(value);
  auto* text = plainLabel(label, this);
  text->setObjectName(QString::fromLatin1(key) + QStringLiteral("-label"));
  text->setAttribute(Qt::WA_TransparentForMouseEvents);  // only the switch reacts
  row->addWidget(switch_);
  row->addWidget(text);
  connect(switch_, &QCheckBox::toggled, this, [change = std::move(change)](bool on) {
    if (change) change(on);
  });
}

// ----- scope -----

ReportScopeBar::ReportScopeBar(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), portfolio_(new QToolButton), consolidated_(new QToolButton) {
  setObjectName(QStringLiteral("report-scope"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Scope"), this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  auto* segments = new QWidget;
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  auto* group = new QButtonGroup(segments);
  group->setExclusive(true);
  portfolio_->setObjectName(QStringLiteral("report-scope-portfolio"));
  consolidated_->setObjectName(QStringLiteral("report-scope-consolidated"));
  consolidated_->setText(QStringLiteral("Consolidated"));
  for (QToolButton* segment : {portfolio_, consolidated_}) {
    segment->setCheckable(true);
    segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(segment);
    segmentRow->addWidget(segment);
  }
  segmentRow->addStretch(1);
  scroll->setWidget(segments);
  scroll->setFixedHeight(segments->sizeHint().height() + 14);
  row->addWidget(scroll, 1);
  connect(portfolio_, &QToolButton::clicked, this, [this] { container_.set(reportConsolidatedProvider, false); });
  connect(consolidated_, &QToolButton::clicked, this, [this] { container_.set(reportConsolidatedProvider, true); });
  // Each listener keeps the value it is told and reads none.
  container_.observe(this, portfoliosStreamProvider, [this](const AsyncValue<std::vector<Portfolio>>& value) {
    const std::vector<Portfolio>* list = value.dataOrNull();
    portfolios_ = list != nullptr ? std::make_shared<const std::vector<Portfolio>>(*list) : nullptr;
    redraw();
  });
  container_.observe(this, activePortfolioProvider, [this](const qint64& id) {
    activePortfolio_ = id;
    redraw();
  });
  container_.observe(this, reportConsolidatedProvider, [this](const bool& on) {
    consolidatedChoice_ = on;
    redraw();
  });
}

void ReportScopeBar::redraw() {
  // A list without a value counts as empty.
  if (portfolios_ == nullptr || portfolios_->size() < 2) {
    hide();
    return;
  }
  const std::vector<Portfolio>& list = *portfolios_;
  const qint64 activeId = activePortfolio_;
  const auto active = std::find_if(list.begin(), list.end(), [activeId](const Portfolio& p) { return p.id == activeId; });
  setLiteralText(*portfolio_, active != list.end() ? active->name : list.front().name);
  portfolio_->setChecked(!consolidatedChoice_);
  consolidated_->setChecked(consolidatedChoice_);
  show();
}

// ----- filter bar -----

ReportFilterBar::ReportFilterBar(StateContainer& container, ReportBarInputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), inputs_(std::move(inputs)), row_(new FlowLayout(8, 6, this)) {
  setObjectName(QStringLiteral("report-filter-bar"));
  row_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void ReportFilterBar::setInputs(ReportBarInputs inputs) {
  inputs_ = std::move(inputs);
  rebuild();
}

void ReportFilterBar::store(ReportCriteria criteria) { container_.controller(reportCriteriaProvider).set(std::move(criteria)); }

void ReportFilterBar::rebuild() {
  // The old pieces go after this turn (a switch may be the one that asked
  // for the rebuild); unnamed and hidden until then.
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setObjectName(QString());
      for (QObject* part : widget->findChildren<QObject*>()) part->setObjectName(QString());
      widget->deleteLater();
    }
    delete item;
  }
  period_ = nullptr;
  const ReportKind kind = inputs_.kind;
  const ReportFilterCriteria& effective = *inputs_.effective;

  if (kind != ReportKind::last30Days) {
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("report-period"));
    for (const CodedValue<PeriodType>& coded : codedValues<PeriodType>()) {
      if (coded.value != PeriodType::customDates) period_->addItem(periodLabel(coded.value), coded.code);
    }
    if (effective.period.type() == PeriodType::customDates) {
      period_->addItem(customRangeLabel(container_, effective.period), static_cast<int>(PeriodType::customDates));
    }
    period_->setCurrentIndex(period_->findData(static_cast<int>(effective.period.type())));
    connect(period_, &QComboBox::activated, this, [this](int index) {
      const auto type = static_cast<PeriodType>(period_->itemData(index).toInt());
      // Custom dates are set in the filters panel.
      if (type == PeriodType::customDates) return;
      store(inputs_.effective->copyWith({.period = Period(type)}));
    });
    row_->addWidget(period_);
  }
  const std::set<ReportFilter> applicable = supportedFilters(kind);
  filters_ = new ReportFiltersButton(
      static_cast<int>(activeFilters(effective, inputs_.closedAccountInScope(), applicable).size()),
      [this] { openFilters(); }, this);
  row_->addWidget(filters_);

  const bool transfers = kind != ReportKind::account && kind != ReportKind::categoryByMonth &&
                         kind != ReportKind::subcategoryByMonth && kind != ReportKind::performanceByInvestments;
  const bool subtotals = kind == ReportKind::account || kind == ReportKind::subcategory ||
                         kind == ReportKind::subcategoryByMonth || kind == ReportKind::budgetSubcategory;
  if (transfers) {
    row_->addWidget(new ReportToggle("report-toggle-transfers", QStringLiteral("Include transfers"),
                                     effective.includeTransfers, [this](bool on) {
                                       store(inputs_.effective->copyWith({.includeTransfers = on}));
                                     }, this));
  }
  if (subtotals) {
    row_->addWidget(new ReportToggle("report-toggle-subtotals", QStringLiteral("Show subtotals"),
                                     ReportSubtotalsChoice::subtotalsOn(effective, kind),
                                     [this](bool on) { store(withSubtotalsChoice(inputs_.effective, on)); }, this));
  }
  if (kind != ReportKind::performanceByInvestments) {
    row_->addWidget(new ReportToggle("report-toggle-zero-rows", QStringLiteral("Hide zero rows"), effective.hideZeroRows,
                                     [this](bool on) { store(inputs_.effective->copyWith({.hideZeroRows = on})); },
                                     this));
  }
  fitPeriod();
}

void ReportFilterBar::fitPeriod() {
  if (period_ == nullptr) return;
  if (narrow()) {
    // The whole width beside the filters button, entries cut short.
    const int room = std::max(80, width() - filters_->sizeHint().width() - 8);
    period_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    period_->setMinimumContentsLength(4);
    period_->setFixedWidth(room);
  } else {
    period_->setMinimumWidth(0);
    period_->setMaximumWidth(QWIDGETSIZE_MAX);
    period_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    period_->setFixedWidth(period_->sizeHint().width());
  }
}

void ReportFilterBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitPeriod();
}

void ReportFilterBar::openFilters() {
  // Whatever deriving the effective criteria changed (default or fixed
  // period, pruned ids) is stored before the panel reads the stored value.
  if (container_.read(reportCriteriaProvider) != inputs_.effective) store(inputs_.effective);
  showReportFiltersPanel(this, container_, {inputs_.accountsInScope, inputs_.categories, inputs_.payees});
}

// ----- active filter line -----

ReportActiveFilterLine::ReportActiveFilterLine(StateContainer& container, ReportBarInputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), inputs_(std::move(inputs)), text_(plainLabel(this)) {
  setObjectName(QStringLiteral("report-active-filters"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  text_->setObjectName(QStringLiteral("report-active-filters-text"));
  text_->setWordWrap(true);
  QFont small = text_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  text_->setFont(small);
  text_->setMaximumHeight(QFontMetrics(small).lineSpacing() * 3);  // at most three lines
  text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
  auto* clear = new QPushButton(QStringLiteral("Clear filters"), this);
  clear->setObjectName(QStringLiteral("report-clear-filters"));
  clear->setFlat(true);
  row->addWidget(clear);
  connect(clear, &QPushButton::clicked, this, [this] {
    container_.controller(reportCriteriaProvider)
        .set(withoutFilters(*inputs_.effective, supportedFilters(inputs_.kind)));
  });
  redraw();
}

void ReportActiveFilterLine::setInputs(ReportBarInputs inputs) {
  inputs_ = std::move(inputs);
  redraw();
}

void ReportActiveFilterLine::redraw() {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  const std::optional<QString> line = activeFilterNames(
      [&words](const QString& filters) { return words->reportsFilterLine(filters); }, *inputs_.effective,
      inputs_.closedAccountInScope(), supportedFilters(inputs_.kind));
  setVisible(line.has_value());
  text_->setText(line.value_or(QString()));
  text_->setToolTip(plainAutoText(line.value_or(QString())));
}

}  // namespace pv
