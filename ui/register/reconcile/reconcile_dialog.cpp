#include "ui/register/reconcile/reconcile_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/reconcile_session.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/register/page/register_icons.h"
#include "ui/register/reconcile/reconcile_candidates.h"
#include "ui/register/reconcile/reconcile_look.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {

using namespace reconcile_look;

namespace {

// The register's fault words for a failed finalize. Finalizing raises none
// of the schedule errors the register words apart, so what classifyFault
// says is all there is to say.
QString faultWords(const std::exception_ptr& error) { return classifyFault(error).message(); }

}  // namespace

const ComputedProvider<NewTransactionOpener> reconcileNewTransactionProvider(
    QStringLiteral("reconcileNewTransactionProvider"), [](Ref&) -> NewTransactionOpener { return {}; });

ReconcileDialog::ReconcileDialog(StateContainer& state, qint64 accountId, QWidget* parent)
    : QDialog(parent),
      state_(state),
      accountId_(accountId),
      session_(accountId, state.read(registerClockProvider)->now().toLocalTime().date()) {
  setObjectName(QStringLiteral("reconcile-dialog"));
  setWindowTitle(QStringLiteral("Reconcile"));

  auto* column = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  loading_ = new QWidget(pages_);
  auto* loadingColumn = new QVBoxLayout(loading_);
  loadingColumn->addStretch();
  loadingColumn->addWidget(busyBar(QStringLiteral("reconcile-loading"), loading_), 0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  pages_->addWidget(loading_);
  column->addWidget(pages_, 1);

  auto* actions = new QHBoxLayout();
  actions->addStretch();
  cancel_ = new QPushButton(literalText(QStringLiteral("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("reconcile-cancel"));
  cancel_->setAutoDefault(false);
  finalize_ = new QPushButton(literalText(QStringLiteral("Finalize")), this);
  finalize_->setObjectName(QStringLiteral("reconcile-finalize"));
  finalize_->setDefault(true);
  finalize_->setEnabled(false);
  actions->addWidget(cancel_);
  actions->addWidget(finalize_);
  column->addLayout(actions);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(finalize_, &QPushButton::clicked, this, [this] { finalize(); });

  if (const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    resize(std::min(kWidth, room.width()), std::min(kHeight, room.height()));
  } else {
    resize(kWidth, kHeight);
  }

  // Heard while the graph may still be spreading a change: the dialog reads
  // the graph once it settled.
  const auto soon = [this](const auto*, const auto&) { refreshSoon(); };
  watches_.push_back(state_.listen(registerViewProvider, accountId_, soon));
  watches_.push_back(state_.listen(registerAccountMoneyStyleProvider, accountId_, soon));
  watches_.push_back(state_.listen(numberMarksProvider, soon));
  watches_.push_back(state_.listen(loftdeskDateFormatProvider, soon));
  watches_.push_back(state_.listen(themeControllerProvider, soon));
  watches_.push_back(state_.listen(liveCatalogueProvider, soon));
  refresh();
}

ReconcileDialog::~ReconcileDialog() = default;

void ReconcileDialog::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void ReconcileDialog::showLoading() { pages_->setCurrentWidget(loading_); }

void ReconcileDialog::showFailure(const std::exception_ptr& error) {
  if (failure_ != nullptr) {
    pages_->removeWidget(failure_);
    failure_->deleteLater();
  }
  FriendlyErrorParts parts;
  parts.message = classifyFault(error).message();
  failure_ = new FriendlyErrorView(std::move(parts), pages_);
  failure_->setObjectName(QStringLiteral("reconcile-error"));
  pages_->addWidget(failure_);
  pages_->setCurrentWidget(failure_);
  totals_.reset();
  finalize_->setEnabled(false);
}

void ReconcileDialog::refresh() {
  const AsyncValue<RegisterView> view = state_.read(registerViewProvider, accountId_);
  if (const AsyncError* error = view.errorOrNull()) {
    showFailure(error->error);
    return;
  }
  const std::optional<MoneyStyle> style = state_.read(registerAccountMoneyStyleProvider, accountId_);
  if (!view.hasData() || !style || style->isPending()) {
    showLoading();
    totals_.reset();
    finalize_->setEnabled(false);
    return;
  }
  const bool first = body_ == nullptr;
  if (first) buildBody();
  pages_->setCurrentWidget(scroll_);

  // The echo follows the currency's places.
  if (style->decimalPlaces != understoodPlaces_) {
    understoodPlaces_ = style->decimalPlaces;
    delete understood_;
    understood_ = new UnderstoodAmountLine(*balance_, state_,
                                           {.digits = understoodPlaces_, .refusesAmbiguity = true,
                                            .expression = false, .absolute = false},
                                           understoodSlot_);
    understoodSlot_->layout()->addWidget(understood_);
  }
  balancePrefix_->setText(style->symbol.isEmpty() ? QString() : style->prefix());
  balancePrefix_->setVisible(!style->symbol.isEmpty());

  const std::shared_ptr<const AppLocalizations> catalogue = state_.read(liveCatalogueProvider);
  const AppTheme theme = themeOf(state_);
  list_->setLook({.money = *style,
                  .dates = state_.read(loftdeskDateFormatProvider),
                  .colours = theme.finance,
                  .catalogue = catalogue});

  const RegisterView& shown = view.value();
  if (session_.setLines(shown.data.rows, shown.data.summary.reconciledTotal) || first) {
    std::vector<RegisterRow> candidates = session_.candidates();
    std::optional<qint64> reveal;
    if (knownIds_) {
      const auto added = std::find_if(candidates.begin(), candidates.end(),
                                      [this](const RegisterRow& row) { return !knownIds_->contains(row.id); });
      if (added != candidates.end()) {
        reveal = added->id;
        knownIds_.reset();
      }
    }
    lastShownIds_.clear();
    for (const RegisterRow& row : candidates) lastShownIds_.push_back(row.id);
    const int scrolled = list_->verticalScrollBar()->value();
    model_->setTicked(*session_.ticked());
    model_->setCandidates(std::move(candidates));
    listArea_->setCurrentWidget(model_->candidates().empty() ? static_cast<QWidget*>(nothing_) : list_);
    if (reveal) {
      list_->reveal(*reveal);
    } else {
      list_->verticalScrollBar()->setValue(scrolled);
    }
  }
  starting_->setText(catalogue->registerReconcileStartingBalance(style->format(session_.startingBalance())));
  readBalance();
  showTotals();
  if (first) {
    fitHeight();
    shapeControls();
    balance_->setFocus();
  }
}

void ReconcileDialog::readBalance() {
  std::optional<Decimal> read;
  const QString text = balance_->text();
  std::optional<QString> error;
  if (!text.trimmed().isEmpty()) {
    const NumberMarks marks = state_.read(numberMarksProvider);
    const ValidationResult checked =
        Validate::amount(text, marks,
                         {.field = kBalanceField, .label = kBalanceLabel, .maxDecimalPlaces = understoodPlaces_});
    error = AmountValidationMessages::messageIn(checked, this, kBalanceField);
    if (!error) {
      read = parseAmount(text, marks, {.decimalPlaces = understoodPlaces_});
      if (!read) error = checked.messageFor(kBalanceField);
    }
  }
  session_.setStatementBalance(std::move(read));
  balanceError_->setText(error.value_or(QString()));
  balanceError_->setVisible(error.has_value());
  setColour(*balanceError_, themeOf(state_).scheme.error);
}

void ReconcileDialog::showTotals() {
  if (body_ == nullptr) return;
  totals_ = session_.totals();
  const AppTheme theme = themeOf(state_);
  const std::optional<MoneyStyle> style = state_.read(registerAccountMoneyStyleProvider, accountId_);
  const auto amount = [&style](const Decimal& value) { return style ? style->format(value) : value.toString(); };
  if (!totals_) {
    readoutIcon_->hide();
    readout_->setText(QStringLiteral("Enter the statement ending balance to see the difference."));
    readout_->setFont(scaled(font(), 0.85));
    readout_->setForegroundRole(QPalette::PlaceholderText);
    readout_->setPalette(palette());
  } else if (totals_->isBalanced()) {
    readoutIcon_->setPixmap(symbolIcon(Symbol::check, theme.finance.positive).pixmap(18, 18));
    readoutIcon_->show();
    readout_->setText(QStringLiteral("Balanced — ready to finalize."));
    readout_->setFont(scaled(font(), 1.0, QFont::DemiBold));
    readout_->setForegroundRole(QPalette::WindowText);
    setColour(*readout_, theme.finance.positive);
  } else {
    readoutIcon_->setPixmap(registerIcon(RegisterIcon::info, theme.scheme.error).pixmap(18, 18));
    readoutIcon_->show();
    readout_->setText(state_.read(liveCatalogueProvider)
                          ->registerReconcileClearedDifference(amount(totals_->cleared), amount(totals_->difference)));
    readout_->setFont(scaled(font(), 1.0, QFont::DemiBold));
    readout_->setForegroundRole(QPalette::WindowText);
    setColour(*readout_, theme.scheme.error);
  }
  finalize_->setEnabled(!busy_ && totals_ && totals_->isBalanced());
  cancel_->setEnabled(!busy_);
  newButton_->setEnabled(!busy_);
  selectAll_->setEnabled(!busy_);
  deselectAll_->setEnabled(!busy_);
}

void ReconcileDialog::toggled(qint64 id, bool on) {
  if (!session_.ticked()) return;
  session_.tick(id, on);
  ticksChanged();
}

void ReconcileDialog::ticksChanged() {
  knownIds_.reset();
  clearFault();
  if (session_.ticked()) model_->setTicked(*session_.ticked());
  showTotals();
}

void ReconcileDialog::pickDay() {
  const DatePickerParts parts{
      .first = QDate(1900, 1, 1), .initial = session_.statementDay(), .last = QDate(2100, 1, 1)};
  auto* picker = new LoftdeskDatePicker(parts,
                                        OrderedDateDelegate(state_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(state_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("reconcile-day-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(picker, &QDialog::accepted, this, [this, picker] {
    const std::optional<QDate> picked = picker->chosen();
    if (!picked) return;
    session_.setStatementDay(*picked);
    day_->setText(state_.read(loftdeskDateFormatProvider).shortDate(session_.statementDay()));
    clearFault();
  });
  picker->open();
}

void ReconcileDialog::newTransaction() {
  knownIds_ = std::set<qint64>(lastShownIds_.begin(), lastShownIds_.end());
  clearFault();
  const NewTransactionOpener open = state_.read(reconcileNewTransactionProvider);
  QFuture<void> closed = open ? open(this, accountId_) : showTransactionDialog(state_, this, accountId_);
  whenFinished(this, std::move(closed), [this](const QFuture<void>& done) {
    if (const std::exception_ptr failure = failureOf(done); failure && isVisible()) {
      fault_->setMessage(faultWords(failure));
    }
  });
}

void ReconcileDialog::finalize() {
  if (busy_ || !totals_ || !totals_->isBalanced()) return;
  busy_ = true;
  clearFault();
  showTotals();
  // Dismissed meanwhile, the dialog neither closes nor reports.
  whenFinished(this, session_.finish(state_.read(databaseProvider)), [this](const QFuture<ReconcileResult>& ended) {
    if (!isVisible()) return;
    const bool answered = holdsValue(ended);
    const ReconcileResult result = answered ? ended.result() : ReconcileNotBalanced{};
    if (std::holds_alternative<ReconcileFinished>(result)) {
      accept();
      return;
    }
    busy_ = false;
    if (!answered) {
      fault_->setMessage(faultWords(failureOf(ended)));
    } else if (const auto* refused = std::get_if<ReconcileRefused>(&result)) {
      fault_->setMessage(refused->words);
    }
    showTotals();
  });
}

void ReconcileDialog::clearFault() {
  if (fault_ != nullptr) fault_->setMessage(QString());
}

QFuture<void> showReconcileDialog(QWidget* context, StateContainer& state, qint64 accountId) {
  auto* dialog = new ReconcileDialog(state, accountId, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  const auto end = [promise] {
    if (!promise->future().isFinished()) promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, end);
  QObject::connect(dialog, &QObject::destroyed, end);
  dialog->open();
  return closed;
}

}  // namespace pv
