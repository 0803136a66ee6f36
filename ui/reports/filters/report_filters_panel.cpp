#include "ui/reports/filters/report_filters_panel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "app/state/state_container.h"
#include "reports/state/report_state.h"

namespace pv {

ReportFiltersPanel::ReportFiltersPanel(StateContainer& container, ReportFilterRows rows, QWidget* parent)
    : QDialog(parent), container_(container), buttons_(nullptr), includeClosed_(nullptr) {
  setObjectName(QStringLiteral("report-filters-panel"));
  setWindowTitle(QStringLiteral("Filters"));
  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("report-filters-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setFixedWidth(460);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);

  const ReportCriteria criteria = container_.read(reportCriteriaProvider);
  buttons_ = new ReportFilterButtons(
      container_, criteria, [this](ReportCriteria next) { container_.controller(reportCriteriaProvider).set(next); },
      std::move(rows), container_.read(selectedReportProvider) != ReportKind::last30Days, content);
  column->addWidget(buttons_);
  includeClosed_ = new QCheckBox(QStringLiteral("Include closed accounts"), content);
  includeClosed_->setObjectName(QStringLiteral("report-filters-include-closed"));
  includeClosed_->setChecked(criteria->includeClosedAccounts);
  column->addWidget(includeClosed_);
  column->addStretch(1);
  scroll->setWidget(content);
  scroll->setFixedWidth(460 + scroll->verticalScrollBar()->sizeHint().width());
  // At most 60% of the window's height; scrolls when longer.
  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int windowHeight = window != nullptr ? window->height() : 600;
  scroll->setMaximumHeight(std::max(120, windowHeight * 3 / 5));
  layout->addWidget(scroll);

  auto* actions = new QDialogButtonBox(this);
  QPushButton* done = actions->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
  done->setObjectName(QStringLiteral("report-filters-done"));
  done->setAutoDefault(false);
  layout->addWidget(actions);
  connect(actions, &QDialogButtonBox::accepted, this, &QDialog::accept);

  connect(includeClosed_, &QCheckBox::toggled, this, [this](bool on) {
    const ReportCriteria now = container_.read(reportCriteriaProvider);
    container_.controller(reportCriteriaProvider).set(now->copyWith({.includeClosedAccounts = on}));
  });
  container_.observe(this, reportCriteriaProvider, [this](const ReportCriteria& next) {
    buttons_->setCriteria(next);
    const QSignalBlocker quiet(includeClosed_);
    includeClosed_->setChecked(next->includeClosedAccounts);
  });
  container_.observe(this, selectedReportProvider,
                     [this](const ReportKind& kind) { buttons_->setOfferDates(kind != ReportKind::last30Days); });
}

void showReportFiltersPanel(QWidget* context, StateContainer& container, ReportFilterRows rows) {
  auto* panel = new ReportFiltersPanel(container, std::move(rows), context);
  const QPointer<ReportFiltersPanel> alive(panel);
  panel->exec();
  if (!alive.isNull()) delete panel;
}

}  // namespace pv
