#include "ui/register/page/register_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/accounts/accounts_ledger.h"
#include "app/accounts/accounts_view_prefs.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/app_state.h"
#include "app/state/future_value.h"
#include "app/state/stream_value.h"
#include "app/state/hide_reconciled.h"
#include "app/state/register_filters_panel.h"
#include "app/state/register_query_state.h"
#include "app/state/register_state.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/database.h"
#include "documents/register/account_money_style_state.h"
#include "documents/register/register_view.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_toolbar.h"
#include "ui/register/search/search_filter_bar.h"

namespace pv {

namespace {

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

QWidget* spinner(const QString& name, QWidget* parent) {
  auto* bar = new QProgressBar;
  bar->setObjectName(name);
  bar->setRange(0, 0);  // busy
  bar->setTextVisible(false);
  bar->setFixedWidth(48);
  return centred(bar, parent);
}

QWidget* message(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return centred(label, parent);
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
}

// The compact error panel with the fault's user text in place of its body.
QWidget* failure(const QString& name, const AsyncError& error, QWidget* parent) {
  FriendlyErrorParts parts;
  parts.message = classifyFault(error.error).message();
  parts.compact = true;
  auto* view = new FriendlyErrorView(std::move(parts), parent);
  view->setObjectName(name);
  return view;
}

const Account* findAccount(const std::vector<Account>& accounts, qint64 id) {
  const auto found = std::find_if(accounts.begin(), accounts.end(), [id](const Account& a) { return a.id == id; });
  return found != accounts.end() ? &*found : nullptr;
}

AppTheme currentTheme(StateContainer& container) {
  return container.read(themeControllerProvider).light();
}

}  // namespace

RegisterPage::RegisterPage(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("RegisterPage"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // Each is heard while the graph may still be spreading a change: the page
  // reads the graph once it settled.
  container_.observe(this, scopedAccountsProvider, [this](const auto&) { refreshSoon(); });
  container_.observe(this, accountSortByProvider, [this](const auto&) { refreshSoon(); });
  container_.observe(this, registerAccountHintsProvider, [this](const auto&) { refreshSoon(); });
  container_.observe(this, selectedAccountIdProvider, [this](const std::optional<qint64>& selected) {
    QMetaObject::invokeMethod(this, [this, selected] { selectionChanged(selected); }, Qt::QueuedConnection);
    refreshSoon();
  });
  // The compact layout shows the search bar only while its panel is open.
  container_.observe(this, registerFiltersPanelOpenProvider, [this](const AsyncValue<bool>&) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!compact_ || shown_ != Shown::account) return;
          shown_ = Shown::none;
          showState(Shown::account, accountId_);
        },
        Qt::QueuedConnection);
  });
}

RegisterPage::~RegisterPage() = default;

void RegisterPage::selectionChanged(std::optional<qint64> selected) {
  if (!selected.has_value() || selected == lastStored_) return;
  const AsyncValue<std::vector<Account>> accounts = container_.read(scopedAccountsProvider);
  const Account* account = accounts.hasData() ? findAccount(accounts.value(), *selected) : nullptr;
  AppDatabase* const db = container_.read(databaseProvider);
  if (account == nullptr || !account->uid.has_value() || db == nullptr) return;
  lastStored_ = selected;
  QFuture<void> stored = db->setSetting(QString::fromLatin1(kLastRegisterAccountSetting), *account->uid);
  // A failed store says nothing and leaves the hints as they were.
  whenFinished(this, stored, [this](const QFuture<void>& done) {
    if (failureOf(done)) return;
    container_.set(registerAccountHintsRefreshProvider, container_.read(registerAccountHintsRefreshProvider) + 1);
  });
}

void RegisterPage::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void RegisterPage::refresh() {
  const AsyncValue<std::vector<Account>> listed = container_.read(scopedAccountsProvider);
  if (listed.isLoading()) return showState(Shown::loading);
  if (const AsyncError* error = listed.errorOrNull()) {
    showState(Shown::none);
    content_ = failure(QStringLiteral("register-accounts-error"), *error, this);
    layout_->addWidget(content_);
    shown_ = Shown::failed;
    return;
  }
  const std::vector<Account>& inPortfolio = listed.value();
  if (inPortfolio.empty()) return showState(Shown::empty);
  accounts_ = accountsInDisplayOrder(inPortfolio, container_.read(accountSortByProvider));

  std::optional<qint64> shown = container_.read(selectedAccountIdProvider);
  if (shown.has_value() && findAccount(inPortfolio, *shown) == nullptr) shown.reset();
  if (!shown.has_value()) {
    const AsyncValue<RegisterAccountHints> hints = container_.read(registerAccountHintsProvider);
    if (hints.isLoading() && container_.read(databaseProvider) != nullptr) return showState(Shown::loading);
    // The default comes from the list's own order; failed hints count as none.
    shown = defaultRegisterAccountId(inPortfolio, hints.hasData() ? hints.value() : RegisterAccountHints{});
  }
  showState(Shown::account, *shown);
}

void RegisterPage::showState(Shown what, qint64 accountId) {
  if (what == shown_ && (what != Shown::account || (accountId == accountId_ && builtCompact_ == compact_))) {
    if (what == Shown::account) fillPicker();
    return;
  }
  accountWatches_.clear();
  picker_ = nullptr;
  hideReconciled_ = nullptr;
  gridArea_ = nullptr;
  grid_ = nullptr;
  gridMessage_ = nullptr;
  gridError_ = nullptr;
  selectionStatus_ = nullptr;
  summaryBar_ = nullptr;
  summaryLabel_ = nullptr;
  summaryAmount_ = nullptr;
  delete content_;
  content_ = nullptr;
  shown_ = what;
  accountId_ = accountId;
  switch (what) {
    case Shown::none:
    case Shown::failed:
      return;
    case Shown::loading:
      content_ = spinner(QStringLiteral("register-loading"), this);
      break;
    case Shown::empty:
      content_ = message(QStringLiteral("register-no-accounts"),
                         QStringLiteral("No accounts yet — add one in the Accounts section."), this);
      break;
    case Shown::account:
      buildAccountBody(accountId);
      return;
  }
  layout_->addWidget(content_);
}

void RegisterPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = event->size().width() < kCompactBelow;
  if (std::exchange(compact_, compact) == compact || shown_ != Shown::account) return;
  const qint64 accountId = accountId_;
  shown_ = Shown::none;  // the body is built anew for the other layout
  showState(Shown::account, accountId);
}

void RegisterPage::buildAccountBody(qint64 accountId) {
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  builtCompact_ = compact_;
  // The commands of the row actions, reconcile, export, print and columns
  // are not there yet: their buttons do nothing.
  RegisterCommands commands;
  if (compact_) {
    column->addWidget(new PhoneRegisterHeader(commands, accounts_, accountId, false,
                                              [this](qint64 chosen) {
                                                container_.controller(selectedAccountIdProvider).set(chosen);
                                              },
                                              content_));
  } else {
    buildPicker(column);
    column->addWidget(new RegisterToolbar(commands, content_));
  }
  column->addWidget(divider(content_));
  const AsyncValue<bool> panelOpen = container_.read(registerFiltersPanelOpenProvider);
  if (!compact_ || (panelOpen.hasData() && panelOpen.value())) {
    column->addWidget(new SearchFilterBar(container_, accountId, {}, content_));
    column->addWidget(divider(content_));
  }
  buildGridArea(column, accountId);
}

void RegisterPage::buildPicker(QVBoxLayout* column) {
  auto* picker = new QWidget(content_);
  picker->setObjectName(QStringLiteral("register-account-bar"));
  auto* row = new QHBoxLayout(picker);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  auto* accountLabel = new QLabel(QStringLiteral("Account"), picker);
  QFont semiBold = accountLabel->font();
  semiBold.setWeight(QFont::DemiBold);
  accountLabel->setFont(semiBold);
  picker_ = new QComboBox(picker);
  picker_->setObjectName(QStringLiteral("register-account-picker"));
  picker_->setToolTip(QStringLiteral("Account"));
  auto* hideLabel = new QLabel(QStringLiteral("Hide reconciled"), picker);
  hideReconciled_ = new QCheckBox(picker);
  hideReconciled_->setObjectName(QStringLiteral("register-hide-reconciled"));
  hideReconciled_->setAccessibleName(QStringLiteral("Hide reconciled"));
  row->addWidget(accountLabel);
  row->addWidget(picker_);
  row->addSpacing(12);
  row->addWidget(hideLabel);
  row->addWidget(hideReconciled_);
  row->addStretch();
  column->addWidget(picker);
  column->addWidget(divider(content_));
  QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
    const qint64 chosen = picker_->itemData(index).toLongLong();
    container_.controller(selectedAccountIdProvider).set(chosen);
  });
  QObject::connect(hideReconciled_, &QCheckBox::clicked, this, [this](bool on) {
    container_.controller(hideReconciledProvider, accountId_).set(on);
  });
}

void RegisterPage::buildGridArea(QVBoxLayout* column, qint64 accountId) {
  gridArea_ = new QStackedWidget(content_);
  gridArea_->setObjectName(QStringLiteral("register-grid-area"));
  grid_ = new RegisterGrid(gridArea_);
  grid_->setObjectName(QStringLiteral("register-grid"));
  grid_->setTheme(currentTheme(container_));
  gridArea_->addWidget(spinner(QStringLiteral("register-view-loading"), gridArea_));
  gridArea_->addWidget(grid_);
  gridMessage_ = new QLabel(gridArea_);
  gridMessage_->setObjectName(QStringLiteral("register-grid-message"));
  gridMessage_->setAlignment(Qt::AlignCenter);
  gridArea_->addWidget(gridMessage_);
  column->addWidget(gridArea_, 1);

  selectionStatus_ = new QLabel(content_);
  selectionStatus_->setObjectName(QStringLiteral("register-selection-status"));
  selectionStatus_->setContentsMargins(12, 4, 12, 4);
  selectionStatus_->hide();
  column->addWidget(selectionStatus_);

  summaryBar_ = new QWidget(content_);
  summaryBar_->setObjectName(QStringLiteral("register-summary-bar"));
  auto* summaryColumn = new QVBoxLayout(summaryBar_);
  summaryColumn->setContentsMargins(0, 0, 0, 0);
  summaryColumn->setSpacing(0);
  summaryColumn->addWidget(divider(summaryBar_));
  auto* summaryRow = new QHBoxLayout;
  summaryRow->setContentsMargins(12, 6, 12, 6);
  summaryRow->addStretch();
  summaryLabel_ = new QLabel(summaryBar_);
  summaryLabel_->setObjectName(QStringLiteral("register-summary-label"));
  summaryAmount_ = new QLabel(summaryBar_);
  summaryAmount_->setObjectName(QStringLiteral("register-summary-amount"));
  QFont bold = summaryAmount_->font();
  bold.setBold(true);
  summaryAmount_->setFont(bold);
  summaryRow->addWidget(summaryLabel_);
  summaryRow->addWidget(summaryAmount_);
  summaryColumn->addLayout(summaryRow);
  summaryBar_->hide();
  column->addWidget(summaryBar_);
  layout_->addWidget(content_);

  fillPicker();
  grid_->setEvents(RegisterGridEvents{.gridChanged = [this] { statusChanged(); }});

  const auto viewChange = [this](const auto*, const auto&) { viewChangeSoon(); };
  accountWatches_.push_back(container_.listen(registerViewProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(accountMoneyStyleProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(hideReconciledProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(registerQueryProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(numberMarksProvider, viewChange));
  viewChanged();
}

void RegisterPage::fillPicker() {
  if (picker_ == nullptr) return;
  const QSignalBlocker quiet(picker_);
  picker_->clear();
  for (const Account& account : accounts_) picker_->addItem(account.name, QVariant::fromValue(account.id));
  picker_->setCurrentIndex(picker_->findData(QVariant::fromValue(accountId_)));
}

void RegisterPage::viewChangeSoon() {
  if (std::exchange(viewChangePending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        viewChangePending_ = false;
        viewChanged();
      },
      Qt::QueuedConnection);
}

void RegisterPage::viewChanged() {
  if (grid_ == nullptr) return;
  const bool hide = container_.read(hideReconciledProvider, accountId_);
  if (hideReconciled_ != nullptr) hideReconciled_->setChecked(hide);
  grid_->setHideReconciled(hide);
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  if (view.isLoading()) {
    gridArea_->setCurrentIndex(0);
    summaryBar_->hide();
    return;
  }
  if (gridError_ != nullptr) {
    gridArea_->removeWidget(gridError_);
    delete gridError_;
    gridError_ = nullptr;
  }
  if (const AsyncError* error = view.errorOrNull()) {
    gridError_ = failure(QStringLiteral("register-view-error"), *error, gridArea_);
    gridArea_->addWidget(gridError_);
    gridArea_->setCurrentWidget(gridError_);
    summaryBar_->hide();
    return;
  }
  const RegisterData& lines = view.value().data;
  RegisterGridIdentity identity;
  identity.accountId = accountId_;
  identity.moneyStyle = container_.read(accountMoneyStyleProvider, accountId_);
  identity.dateFormat = container_.read(loftdeskDateFormatProvider);
  identity.localeName = QLocale().name();
  const RegisterQueryResult matching = applyRegisterQuery(
      lines.rows, container_.read(registerQueryProvider, accountId_), container_.read(numberMarksProvider));
  grid_->showRows(matching.rows, identity);
  const bool anyLine = (lines.rows && !lines.rows->empty()) || (lines.bills && !lines.bills->empty());
  if (!anyLine) {
    gridMessage_->setText(QStringLiteral("No transactions yet — use New to add one."));
    gridArea_->setCurrentWidget(gridMessage_);
  } else if (matching.count == 0 && lines.rows && !lines.rows->empty()) {
    gridMessage_->setText(QStringLiteral("No transactions match the filter."));
    gridArea_->setCurrentWidget(gridMessage_);
  } else {
    gridArea_->setCurrentWidget(grid_);
  }

  const std::optional<MoneyStyle> style = identity.moneyStyle;
  const RegisterSummary& summary = lines.summary;
  const auto amount = [&style](const Decimal& value) { return style.has_value() ? style->format(value) : QString(); };
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  const Decimal& shown = hide ? summary.reconciledTotal : summary.balance;
  summaryLabel_->setText(hide ? QStringLiteral("Reconciled total ") : QStringLiteral("Balance "));
  summaryLabel_->setToolTip(catalogue->registerSummaryTooltip(amount(summary.reconciledTotal), amount(summary.cleared),
                                                              amount(summary.uncleared), amount(summary.imported)));
  summaryAmount_->setText(amount(shown));
  QPalette palette = summaryAmount_->palette();
  palette.setColor(QPalette::WindowText, shown.isNegative() ? currentTheme(container_).finance.negative
                                                            : this->palette().color(QPalette::WindowText));
  summaryAmount_->setPalette(palette);
  summaryBar_->show();
  statusChanged();
}

void RegisterPage::statusChanged() {
  if (grid_ == nullptr) return;
  const std::vector<qint64> selected = grid_->selectedRowIds();
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  const bool anyShown = grid_->model().rowCount() > 0;
  if (!view.hasData() || !anyShown || selected.size() < 2) {
    selectionStatus_->hide();
    return;
  }
  Decimal sum;
  for (const qint64 id : selected) {
    for (const RegisterRowList& list : {view.value().data.rows, view.value().data.bills}) {
      if (!list) continue;
      const auto row = std::find_if(list->begin(), list->end(), [id](const RegisterRow& r) { return r.id == id; });
      if (row != list->end()) sum = sum + row->net();
    }
  }
  const std::optional<MoneyStyle> style = container_.read(accountMoneyStyleProvider, accountId_);
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  selectionStatus_->setText(catalogue->registerSelectionStatus(static_cast<int>(selected.size()),
                                                               style.has_value() ? style->format(sum) : QString()));
  selectionStatus_->show();
}

}  // namespace pv
