#include "ui/reports/page/reports_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QVBoxLayout>

#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/reports/catalogue/report_bars.h"
#include "ui/reports/catalogue/report_catalog.h"
#include "ui/reports/favourites/favorite_dialogs.h"
#include "ui/reports/view/report_view.h"

namespace pv {

namespace {

// `inner` centred in `box`.
void centre(QWidget* box, QWidget* inner) {
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
}

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
  auto* line = new QFrame(parent);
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
  arrange();
}

void ReportsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window comes back: still following
  // Listening first, then the value: what presenting it reads may drop a
  // value nobody listens to yet.
  following_ = container_.listen(reportPageProvider,
                                 [this](const AsyncValue<ReportPageValue>*, const AsyncValue<ReportPageValue>& value) {
                                   follow(value);
                                 });
  follow(container_.read(reportPageProvider));
}

void ReportsPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;  // the window went, not the page
  // The report goes with the last listener; the next show recomputes it.
  following_.cancel();
}

void ReportsPage::follow(const AsyncValue<ReportPageValue>& value) {
  if (const ReportPageValue* outcome = value.dataOrNull()) {
    present(*outcome);
  } else if (const AsyncError* error = value.errorOrNull()) {
    auto failed = std::make_shared<ReportPageOutcome>();
    failed->status = ReportPageOutcome::Status::failed;
    failed->error = errorText(error->error);
    present(failed);
  } else if (body_ != nullptr) {
    // A run is under way: the report on screen stays until the new one
    // comes, but its controls and the requests wait, since what they would
    // store or print is what the run replaces.
    running_ = true;
    body_->setEnabled(false);
  }
}

void ReportsPage::present(const ReportPageValue& outcome) {
  running_ = false;
  const ReportPageValue before = std::exchange(outcome_, outcome);
  // Requests raised while no report was shown are lost, not deferred.
  if (outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) {
    printSeen_ = container_.read(reportsPrintRequestProvider);
    favoriteSeen_ = container_.read(reportsAddFavoriteRequestProvider);
  }
  // A newer report of the same kind keeps the body: the catalogue, the
  // bars that follow their own values and the chart, which moves.
  const bool sameBody = view_ != nullptr && before != nullptr && outcome_ != nullptr &&
                        outcome_->status == ReportPageOutcome::Status::shown && before->kind == outcome_->kind &&
                        (width() >= kWideFrom) == wide_;
  if (sameBody) {
    refresh();
  } else {
    arrange();
  }
}

void ReportsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if ((width() >= kWideFrom) != wide_) arrange();
}

void ReportsPage::arrange() {
  if (body_ != nullptr) {
    // Later: the old body may hold the control whose signal got us here.
    layout_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);  // hidden, so no window of its own
    body_->deleteLater();
    body_ = nullptr;
    column_ = nullptr;
    filterBar_ = nullptr;
    filterLine_ = nullptr;
    view_ = nullptr;
  }
  wide_ = width() >= kWideFrom;
  // Every control is made inside the page: one that shows itself while it
  // has no parent would open a window of its own.
  body_ = new QWidget(this);
  const ReportPageOutcome* outcome = outcome_.get();
  if (outcome == nullptr || outcome->status == ReportPageOutcome::Status::waiting) {
    centre(body_, busyBar(QStringLiteral("reports-loading"), body_));
  } else if (outcome->status == ReportPageOutcome::Status::failed) {
    auto* label = plainLabel(QStringLiteral("Error: ") + outcome->error, body_);
    label->setObjectName(QStringLiteral("reports-error"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    centre(body_, label);
  } else {
    const AppTheme theme = container_.read(themeControllerProvider).light();
    ReportBarInputs bars{outcome->kind, outcome->effective, outcome->accountsInScope, outcome->categories,
                         outcome->payees};
    QBoxLayout* frame = wide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(body_)) : new QVBoxLayout(body_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    if (wide_) {
      frame->addWidget(new ReportCatalog(container_, body_));
      frame->addWidget(divider(QFrame::VLine, body_));
    } else {
      frame->addWidget(new ReportPicker(container_, body_));
      frame->addWidget(divider(QFrame::HLine, body_));
    }
    auto* content = new QWidget(body_);
    content->setObjectName(QStringLiteral("reports-content"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(new WholeLedgerDisclosureBanner(container_, QStringLiteral("Reports"), content));
    column_->addWidget(new ReportScopeBar(container_, content));
    filterBar_ = new ReportFilterBar(container_, bars, content);
    column_->addWidget(filterBar_);
    filterLine_ = new ReportActiveFilterLine(container_, bars, content);
    column_->addWidget(filterLine_);
    column_->addWidget(divider(QFrame::HLine, content));
    view_ = new ReportView(viewInputs(), theme, content);
    column_->addWidget(view_, 1);
    frame->addWidget(content, 1);
  }
  body_->setEnabled(!running_);
  layout_->addWidget(body_);
}

ReportViewInputs ReportsPage::viewInputs() {
  // The view shares the report with the outcome: nothing of it is copied.
  return {.data = std::shared_ptr<const ReportData>(outcome_, &outcome_->data),
          .drillDown = [this](const QString& label) { drillDown(label); },
          .print = [this](const ReportGrid& grid, const QString& title) {
            container_.read(reportPrinterProvider)(this, grid, title);
          },
          .addFavorite = [this] { showAddFavoriteDialog(this, container_); },
          .showEmpty = outcome_->showEmpty};
}

void ReportsPage::refresh() {
  const ReportPageOutcome& outcome = *outcome_;
  const ReportBarInputs bars{outcome.kind, outcome.effective, outcome.accountsInScope, outcome.categories,
                             outcome.payees};
  QWidget* content = filterBar_->parentWidget();
  const auto replace = [&](QWidget*& part, QWidget* next) {
    delete column_->replaceWidget(part, next);
    // Later: the old part may hold the control whose signal got us here.
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
    part = next;
    next->show();
  };
  replace(filterBar_, new ReportFilterBar(container_, bars, content));
  replace(filterLine_, new ReportActiveFilterLine(container_, bars, content));
  view_->setInputs(viewInputs());
  body_->setEnabled(!running_);
}

bool ReportsPage::reportOnScreen() const {
  return isVisible() && !running_ && outcome_ != nullptr && outcome_->status == ReportPageOutcome::Status::shown;
}

void ReportsPage::drillDown(const QString& label) {
  if (running_ || outcome_ == nullptr || outcome_->status != ReportPageOutcome::Status::shown) return;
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
  if (!more || !reportOnScreen()) return;
  container_.read(reportPrinterProvider)(this, outcome_->data.grid, outcome_->data.title);
}

void ReportsPage::answerFavorite() {
  const int now = container_.read(reportsAddFavoriteRequestProvider);
  const bool more = now > favoriteSeen_;
  favoriteSeen_ = now;
  if (!more || !reportOnScreen()) return;
  showAddFavoriteDialog(this, container_);
}

}  // namespace pv
