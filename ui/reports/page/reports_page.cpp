#include "ui/reports/page/reports_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/navigation/shell_inputs.h"
#include "app/state/report_state.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/reports/catalogue/report_bars.h"
#include "ui/reports/catalogue/report_catalog.h"
#include "ui/reports/favourites/favorite_dialogs.h"
#include "ui/reports/page/report_printer.h"
#include "ui/reports/view/report_view.h"

namespace pv {

namespace {

QWidget* centred(QWidget* inner) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

QFrame* divider(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

}  // namespace

ReportsPage::ReportsPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("ReportsPage"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  printSeen_ = container_.read(reportsPrintRequestProvider);
  favoriteSeen_ = container_.read(reportsAddFavoriteRequestProvider);
  container_.observe(this, reportsPrintRequestProvider, [this](const int&) { answerPrint(); });
  container_.observe(this, reportsAddFavoriteRequestProvider, [this](const int&) { answerFavorite(); });
  container_.observe(this, reportPageProvider, [this](const ReportPageValue& outcome) { present(outcome); });
}

void ReportsPage::present(const ReportPageValue& outcome) {
  outcome_ = outcome;
  // Requests raised while no report was shown are lost, not deferred.
  if (outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) {
    printSeen_ = container_.read(reportsPrintRequestProvider);
    favoriteSeen_ = container_.read(reportsAddFavoriteRequestProvider);
  }
  arrange();
}

void ReportsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if ((width() >= kWideFrom) != wide_) arrange();
}

void ReportsPage::arrange() {
  if (body_ != nullptr) {
    // Later: the old body may hold the control whose signal got us here.
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
    body_ = nullptr;
  }
  wide_ = width() >= kWideFrom;
  const ReportPageOutcome* outcome = outcome_.get();
  if (outcome == nullptr || outcome->status == ReportPageOutcome::Status::waiting) {
    body_ = centred(busyBar(QStringLiteral("reports-loading")));
  } else if (outcome->status == ReportPageOutcome::Status::failed) {
    auto* label = new QLabel(QStringLiteral("Error: ") + outcome->error);
    label->setObjectName(QStringLiteral("reports-error"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    body_ = centred(label);
  } else {
    const AppTheme theme = container_.read(themeControllerProvider).light();
    ReportBarInputs bars{outcome->kind, outcome->effective, outcome->accountsInScope, outcome->categories,
                         outcome->payees};
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reports-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WholeLedgerDisclosureBanner(container_, QStringLiteral("Reports")));
    column->addWidget(new ReportScopeBar(container_));
    column->addWidget(new ReportFilterBar(container_, bars));
    column->addWidget(new ReportActiveFilterLine(container_, bars));
    column->addWidget(divider(QFrame::HLine));
    ReportViewInputs view{.data = outcome->data,
                          .drillDown = [this](const QString& label) { drillDown(label); },
                          .print = [this](const ReportGrid& grid, const QString& title) {
                            container_.read(reportPrinterProvider)(this, grid, title);
                          },
                          .addFavorite = [this] { showAddFavoriteDialog(this, container_); },
                          .showEmpty = outcome->showEmpty};
    column->addWidget(new ReportView(std::move(view), theme), 1);

    body_ = new QWidget;
    QBoxLayout* frame = wide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(body_)) : new QVBoxLayout(body_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    if (wide_) {
      frame->addWidget(new ReportCatalog(container_));
      frame->addWidget(divider(QFrame::VLine));
    } else {
      frame->addWidget(new ReportPicker(container_));
      frame->addWidget(divider(QFrame::HLine));
    }
    frame->addWidget(content, 1);
  }
  layout_->addWidget(body_);
}

void ReportsPage::drillDown(const QString& label) {
  if (outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) return;
  const std::set<qint64> ids = drillDownCategoryIds(outcome_->kind, label, outcome_->categories);
  if (ids.empty()) return;
  const ReportCriteria& effective = outcome_->effective;
  container_.controller(reportCriteriaProvider)
      .set(effective->copyWith({.period = effective->period, .useCategoriesFilter = true, .categoryIds = ids}));
  container_.set(selectedReportProvider, ReportKind::transactions);
}

void ReportsPage::answerPrint() {
  const int now = container_.read(reportsPrintRequestProvider);
  const bool more = now > printSeen_;
  printSeen_ = now;
  if (!more || !isVisible() || outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) return;
  container_.read(reportPrinterProvider)(this, outcome_->data.grid, outcome_->data.title);
}

void ReportsPage::answerFavorite() {
  const int now = container_.read(reportsAddFavoriteRequestProvider);
  const bool more = now > favoriteSeen_;
  favoriteSeen_ = now;
  if (!more || !isVisible() || outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) return;
  showAddFavoriteDialog(this, container_);
}

}  // namespace pv
