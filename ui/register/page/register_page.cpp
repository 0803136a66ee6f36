#include "ui/register/page/register_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollBar>
#include <QTableView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/future_value.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/register/register_query.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_column_prefs.h"
#include "ledger/register/register_filters_panel.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_sort_state.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/register/export/register_export_commands.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/grid/register_grid_style.h"
#include "ui/register/grid/register_key_map.h"
#include "ui/register/inline/register_inline_flow.h"
#include "ui/register/page/register_account_picker.h"
#include "ui/register/page/register_column_menus.h"
#include "ui/register/page/register_pending_selection.h"
#include "ui/register/page/register_status_lines.h"
#include "ui/register/page/register_toolbar.h"
#include "ui/register/reconcile/reconcile_dialog.h"
#include "ui/register/search/search_filter_bar.h"

namespace pv {

namespace {

// The compact filters panel's flag: closed until the preference is read.
bool panelIsOpen(StateContainer& container) {
  const AsyncValue<bool> open = container.read(registerFiltersPanelOpenProvider);
  return open.hasData() && open.value();
}

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

QWidget* spinner(const QString& name, QWidget* parent) {
  return centred(busyBar(name), parent);
}

QWidget* centredMessage(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text);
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

const RegisterRowList& orEmpty(const RegisterRowList& rows) {
  static const RegisterRowList empty = std::make_shared<const std::vector<RegisterRow>>();
  return rows ? rows : empty;
}

// The filters the compact header's badge counts: the query's, the search
// text and hiding reconciled lines.
int badgeCount(const RegisterQuery& query, bool hideReconciled) {
  return query.activeFilterCount() + (query.text.trimmed().isEmpty() ? 0 : 1) + (hideReconciled ? 1 : 0);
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
  container_.observe(this, themeControllerProvider, [this](const auto&) { themeChanged(); });
  container_.observe(this, registerFiltersPanelOpenProvider, [this](const auto&) { filtersChanged(); });
  container_.observe(this, registerFocusRequestProvider, [this](const auto&) {
    if (grid_ != nullptr) grid_->afterFrame([this] { applyFocusRequest(false); });
  });
  container_.observe(this, registerFindRequestProvider, [this](const auto&) { findRequested(); });
  printOnRequest(*this, container_, registerPrintRequestProvider, [this] {
    if (shown_ == Shown::account) printRegister(*this, container_, accountId_);
  });
  container_.observe(this, registerSavedSortProvider, [this](const auto&) { savedSortChanged(); });
  // The compact layout shows the search bar only while its panel is open.
  container_.observe(this, registerFiltersPanelOpenProvider, [this](const AsyncValue<bool>&) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!compact_ || shown_ != Shown::account || builtWithPanel_ == panelIsOpen(container_)) return;
          shown_ = Shown::none;
          showState(Shown::account, accountId_);
        },
        Qt::QueuedConnection);
  });
}

// The compact layout opens its filters panel for a find; the wide one's
// search bar answers finds itself.
void RegisterPage::findRequested() {
  if (grid_ == nullptr || !compact_ || panelIsOpen(container_)) return;
  focusSearchOnOpen_ = true;
  container_.controller(registerFiltersPanelOpenProvider).set(true);
}

// The theme the application shows: in the system's brightness the palette
// it put in place tells which.
AppTheme RegisterPage::theme() const {
  const ThemeChoice choice = container_.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

InlineEditorColours RegisterPage::inlineColours() const {
  const AppTheme shown = theme();
  return {.error = shown.scheme.error,
          .highlight = shown.scheme.primaryContainer,
          .surface = shown.scheme.surfaceContainer,
          .text = shown.scheme.onSurface};
}

void RegisterPage::themeChanged() {
  if (grid_ == nullptr) return;
  const AppTheme shown = theme();
  grid_->setTheme(shown);
  resultLine_->setTheme(shown);
  summaryBar_->setTheme(shown);
  QPalette colours = selectionStatus_->palette();
  colours.setColor(QPalette::Window, shown.scheme.surfaceContainer);
  colours.setColor(QPalette::WindowText, shown.scheme.onSurface);
  selectionStatus_->setPalette(colours);
}

void RegisterPage::filtersChanged() {
  if (phoneHeader_ == nullptr) return;
  const RegisterQuery query = container_.read(registerQueryProvider, accountId_);
  phoneHeader_->setFilterState(panelIsOpen(container_),
                               badgeCount(query, container_.read(hideReconciledProvider, accountId_)));
}

RegisterPage::~RegisterPage() = default;

void RegisterPage::selectionChanged(std::optional<qint64> selected) {
  if (!selected.has_value() || selected == lastStored_) return;
  const AsyncValue<std::vector<Account>> accounts = container_.read(scopedAccountsProvider);
  const Account* account = accounts.hasData() ? findAccount(accounts.value(), *selected) : nullptr;
  AppDatabase* const db = container_.read(databaseProvider);
  if (account == nullptr || !account->uid.has_value() || db == nullptr) return;
  lastStored_ = selected;
  QFuture<void> stored = storeLastRegisterAccount(*db, *account->uid);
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
  viewWatch_ = {};
  followingView_ = false;
  picker_ = nullptr;
  phoneHeader_ = nullptr;
  toolbar_ = nullptr;
  gridArea_ = nullptr;
  grid_ = nullptr;
  gridMessage_ = nullptr;
  gridError_ = nullptr;
  resultLine_ = nullptr;
  selectionStatus_ = nullptr;
  summaryBar_ = nullptr;
  keys_ = nullptr;
  inline_ = nullptr;
  pending_.reset();
  figures_ = {};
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
      content_ = centredMessage(QStringLiteral("register-no-accounts"),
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
  // Each account's first load opens at the sorted end again.
  userSorted_ = false;
  sortedJustNow_ = false;
  waitingForSavedSort_ = container_.read(registerSavedSortProvider).isLoading();
  RegisterCommands commands;
  commands.reconcile = [this] { (void)showReconcileDialog(this, container_, accountId_); };
  commands.exportAs = [this](const QString& format) { exportRegister(*this, container_, accountId_, format); };
  commands.print = [this] { printRegister(*this, container_, accountId_); };
  commands.edit = [this] { editRow(); };
  commands.duplicate = [this] { duplicateRow(); };
  commands.addToSchedule = [this] { addToSchedule(); };
  commands.remove = [this] { deleteRows(); };
  commands.splitBill = [this] { splitWithFriends(); };
  commands.goToAccount = [this] { goToAccount(); };
  commands.setState = [this](TransactionState state) { setState(state); };
  commands.bothSides = bothSides_;
  commands.setBothSides = [this](bool on) { setBothSides(on); };
  commands.fillColumnsMenu = [this](QMenu& menu) { fillColumnsMenu(menu, columnActions()); };
  commands.newTransaction = [this] { newTransaction(); };
  if (compact_) {
    commands.toggleFilters = [this] {
      RegisterFiltersPanelOpen& panel = container_.controller(registerFiltersPanelOpenProvider);
      panel.set(!panelIsOpen(container_));
    };
    phoneHeader_ = new PhoneRegisterHeader(commands, accounts_, accountId,
                                           panelIsOpen(container_),
                                           [this](qint64 chosen) {
                                             container_.controller(selectedAccountIdProvider).set(chosen);
                                           },
                                           content_);
    column->addWidget(phoneHeader_);
  } else {
    buildPicker(column);
    toolbar_ = new RegisterToolbar(commands, content_);
    column->addWidget(toolbar_);
  }
  column->addWidget(divider(content_));
  builtWithPanel_ = panelIsOpen(container_);
  if (!compact_ || builtWithPanel_) {
    column->addWidget(new SearchFilterBar(container_, accountId, {}, content_));
    column->addWidget(divider(content_));
  }
  buildGridArea(column, accountId);
}

void RegisterPage::buildPicker(QVBoxLayout* column) {
  picker_ = new RegisterAccountPicker(content_);
  column->addWidget(picker_);
  column->addWidget(divider(content_));
  QObject::connect(&picker_->accounts(), &QComboBox::activated, this, [this](int index) {
    const qint64 chosen = picker_->accounts().itemData(index).toLongLong();
    container_.controller(selectedAccountIdProvider).set(chosen);
  });
  QObject::connect(&picker_->hideReconciled(), &QCheckBox::clicked, this, [this](bool on) {
    container_.controller(hideReconciledProvider, accountId_).set(on);
  });
}

void RegisterPage::buildGridArea(QVBoxLayout* column, qint64 accountId) {
  gridArea_ = new QStackedWidget(content_);
  gridArea_->setObjectName(QStringLiteral("register-grid-area"));
  grid_ = new RegisterGrid(gridArea_);
  grid_->setObjectName(QStringLiteral("register-grid"));
  grid_->setDesktopLayout(!compact_);
  const std::shared_ptr<Clock> clock = container_.read(registerClockProvider);
  grid_->setClock(clock);
  pending_ = std::make_unique<RegisterPendingSelection>(clock);
  gridArea_->addWidget(spinner(QStringLiteral("register-view-loading"), gridArea_));
  gridArea_->addWidget(grid_);
  gridMessage_ = plainLabel(gridArea_);
  gridMessage_->setObjectName(QStringLiteral("register-grid-message"));
  gridMessage_->setAlignment(Qt::AlignCenter);
  gridArea_->addWidget(gridMessage_);
  column->addWidget(gridArea_, 1);

  resultLine_ = new RegisterResultLine(content_);
  column->addWidget(resultLine_);
  selectionStatus_ = plainLabel(content_);
  selectionStatus_->setObjectName(QStringLiteral("register-selection-status"));
  selectionStatus_->setContentsMargins(12, 4, 12, 4);
  selectionStatus_->setFont([font = selectionStatus_->font()]() mutable {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
  }());
  selectionStatus_->setAutoFillBackground(true);
  selectionStatus_->hide();
  column->addWidget(selectionStatus_);
  summaryBar_ = new RegisterSummaryBar(content_);
  column->addWidget(summaryBar_);
  layout_->addWidget(content_);
  themeChanged();

  fillPicker();
  grid_->setEvents(RegisterGridEvents{
      .gridChanged = [this] { statusChanged(); },
      .gridLoaded = [this] { gridLoaded(); },
      .rowSecondaryTapped = [this](qint64 id, QPoint at) { openRowMenu(id, at); },
      .rowLongPressed = [this](qint64 id, QPoint at) { openRowMenu(id, at); },
      .headerSortRequested = [this](RegisterField field) { headerSortRequested(field); },
      .headerMenuRequested =
          [this](RegisterField field, QPoint at) {
            auto* menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("register-header-menu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            fillHeaderMenu(*menu, field, *grid_, columnActions());
            menu->popup(at);
          },
  });
  keys_ = new RegisterKeyMap(grid_->view(), *content_, content_);
  keys_->setActions(keyActions());
  inline_ = new RegisterInlineFlow(*this, container_, *grid_, clock, inlineColours());
  if (container_.read(registerFocusRequestProvider).has_value()) {
    grid_->afterFrame([this] { applyFocusRequest(false); });
  }

  const auto viewChange = [this](const auto*, const auto&) { viewChangeSoon(); };
  followView();
  accountWatches_.push_back(container_.listen(this, registerAccountMoneyStyleProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(this, hideReconciledProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(this, registerQueryProvider, accountId, viewChange));
  accountWatches_.push_back(container_.listen(this, numberMarksProvider, viewChange));
  accountWatches_.push_back(container_.listen(this, registerSortProvider, viewChange));
  accountWatches_.push_back(container_.listen(this, registerColumnPrefsProvider, viewChange));
  viewChanged();
}

void RegisterPage::fillPicker() {
  if (picker_ == nullptr) return;
  QComboBox& accounts = picker_->accounts();
  const QSignalBlocker quiet(&accounts);
  accounts.clear();
  for (const Account& account : accounts_) accounts.addItem(account.name, QVariant::fromValue(account.id));
  accounts.setCurrentIndex(accounts.findData(QVariant::fromValue(accountId_)));
}

void RegisterPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (grid_ != nullptr && !followingView_) {
    followView();
    viewChanged();
  }
}

void RegisterPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Put aside for another section: the lines, the view and all it is built
  // from (the account's transactions, split texts, names) go; the grid
  // comes back where it stood once the view is made again.
  // An open inline edit keeps all as it is, for its typed text to be there.
  if (event->spontaneous() || !followingView_ || (inline_ != nullptr && inline_->editing())) return;
  viewWatch_ = {};
  followingView_ = false;
  grid_->putAside();
  sortedRows_ = {};
  sortedBills_ = {};
}

void RegisterPage::followView() {
  viewWatch_ = container_.listen(this, registerViewProvider, accountId_,
                                 [this](const auto*, const auto&) { viewChangeSoon(); });
  followingView_ = true;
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
  if (picker_ != nullptr) picker_->hideReconciled().setChecked(hide);
  grid_->setHideReconciled(hide);
  filtersChanged();
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  if (view.isLoading()) {
    gridArea_->setCurrentIndex(0);
    resultLine_->hide();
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
    resultLine_->hide();
    summaryBar_->hide();
    return;
  }
  const RegisterData& lines = view.value().data;
  const RegisterQuery query = container_.read(registerQueryProvider, accountId_);
  const NumberMarks marks = container_.read(numberMarksProvider);
  // An empty query hands back the very lists, so the grid has nothing to do.
  const RegisterQueryResult matching = applyRegisterQuery(orEmpty(lines.rows), query, marks);
  const RegisterQueryResult matchingBills = applyRegisterQuery(orEmpty(lines.bills), query, marks);
  RegisterGridIdentity identity;
  identity.accountId = accountId_;
  identity.moneyStyle = container_.read(registerAccountMoneyStyleProvider, accountId_);
  identity.dateFormat = container_.read(loftdeskDateFormatProvider);
  identity.localeName = QLocale().name();
  const bool anyLine = !orEmpty(lines.rows)->empty() || !orEmpty(lines.bills)->empty();
  const bool anyMatch = !matching.rows->empty() || !matchingBills.rows->empty();
  const RegisterColumnPrefs prefs = container_.read(registerColumnPrefsProvider);
  identity.fitColumns = prefs.fitColumnsToWindow;
  identity.columnResetGeneration = columnResetGeneration_;
  if (anyLine && anyMatch) {
    const RegisterSort sort = effectiveSort();
    std::array<bool, kRegisterColumnCount> hidden{};
    for (const RegisterColumn& column : registerColumns()) {
      hidden[static_cast<std::size_t>(columnIndex(column.field))] =
          column.userColumn ? prefs.hidden(QString::fromLatin1(column.name), column.hiddenByDefault)
                            : column.hiddenByDefault;
    }
    grid_->setColumnLayout(hidden, rememberedWidths_);
    grid_->setSortIndicator(fieldNamed(sort.field), sort.ascending);
    grid_->setUserSorted(userSorted_);
    grid_->showRows(withBills(sortedRows_.sorted(matching.rows, sort), sortedBills_.sorted(matchingBills.rows, sort),
                              sort.ascending),
                    identity);
    applyColumnPrefs();
    pending_->apply(*grid_);
    gridArea_->setCurrentWidget(grid_);
  } else {
    grid_->unmount();
    gridMessage_->setText(anyLine ? QStringLiteral("No transactions match the filter.")
                                  : QStringLiteral("No transactions yet — use New to add one."));
    gridArea_->setCurrentWidget(gridMessage_);
  }

  const std::optional<MoneyStyle>& style = identity.moneyStyle;
  const auto amount = [&style](const Decimal& value) { return style.has_value() ? style->format(value) : QString(); };
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  if (query.isEmpty()) {
    resultLine_->hide();
  } else {
    resultLine_->showResult(*catalogue, matching.count, static_cast<int>(orEmpty(lines.rows)->size()),
                            amount(matching.net));
  }
  const RegisterSummary& summary = lines.summary;
  const Decimal& shown = hide ? summary.reconciledTotal : summary.balance;
  summaryBar_->showFigures({.hideReconciled = hide,
                            .filtered = !query.isEmpty(),
                            .negative = shown.isNegative(),
                            .amount = amount(shown),
                            .tooltip = catalogue->registerSummaryTooltip(
                                amount(summary.reconciledTotal), amount(summary.cleared), amount(summary.uncleared),
                                amount(summary.imported))});
  statusChanged();
}

void RegisterPage::statusChanged() {
  if (grid_ == nullptr) return;
  // Counted from the selection's ranges: cheap enough to redo on every
  // change, which also catches the money style arriving.
  const RegisterSelectionFigures figures = grid_->selectionFigures();
  figures_ = figures;
  const bool canGo = goToAccountIdFor(grid_->currentRowId()).has_value();
  if (toolbar_ != nullptr) toolbar_->setCanGoToAccount(canGo);
  if (phoneHeader_ != nullptr) phoneHeader_->setCanGoToAccount(canGo);
  const bool anyShown = grid_->model().rowCount() > 0;
  if (!anyShown || figures.count < 2) {
    selectionStatus_->hide();
    return;
  }
  const std::optional<MoneyStyle> style = container_.read(registerAccountMoneyStyleProvider, accountId_);
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  selectionStatus_->setText(
      catalogue->registerSelectionStatus(figures.count, style.has_value() ? style->format(figures.sum) : QString()));
  selectionStatus_->show();
}

// A new grid has its lines: what waited for them applies now.
void RegisterPage::gridLoaded() {
  pending_->apply(*grid_);
  grid_->afterFrame([this] { statusChanged(); });
  applyFocusRequest(true);
}

void RegisterPage::applyFocusRequest(bool clearIfMissing) {
  if (grid_ == nullptr || grid_->gridKey().isEmpty()) return;
  const std::optional<RegisterFocusRequest> request = container_.read(registerFocusRequestProvider);
  // A request for another account waits for that account's register.
  if (!request || request->accountId != accountId_) return;
  const std::optional<int> row = grid_->model().rowOfId(request->transactionId);
  if (row) {
    QTableView& view = grid_->view();
    const QModelIndex payee = grid_->model().index(*row, columnIndex(RegisterField::payee));
    view.selectionModel()->setCurrentIndex(payee, QItemSelectionModel::NoUpdate);
    view.scrollTo(payee, *row * RegisterGridStyle::kRowPitch >= view.verticalScrollBar()->value()
                             ? QAbstractItemView::PositionAtBottom
                             : QAbstractItemView::PositionAtTop);
    view.setFocus();
  } else if (!clearIfMissing) {
    return;
  }
  container_.controller(registerFocusRequestProvider).set(std::nullopt);
}

RegisterKeyActions RegisterPage::keyActions() {
  RegisterKeyActions actions;
  actions.selectAll = [this] {
    if (grid_ != nullptr) grid_->selectAllRows();
  };
  actions.insert = [this] { insertRow(); };
  actions.edit = [this] { editRow(); };
  actions.duplicate = [this] { duplicateRow(); };
  actions.remove = [this] { deleteRows(); };
  actions.copy = [this] { copyRows(); };
  actions.paste = [this] { pasteRows(); };
  actions.setState = [this](TransactionState state) { setState(state); };
  actions.toggleTag = [this](int tag) { toggleTag(tag - 1); };
  actions.clearTags = [this] { clearAllTags(); };
  actions.inlineEditOpen = [this] { return inline_ != nullptr && inline_->editing(); };
  actions.rowMenu = [this] { openRowMenuForCurrentRow(); };
  return actions;
}

// The compact layout sorts by date alone, and so does a sort whose column
// is hidden.
RegisterSort RegisterPage::effectiveSort() const {
  if (compact_) return {};
  const RegisterSort sort = container_.read(registerSortProvider);
  const std::optional<RegisterField> field = fieldNamed(sort.field);
  if (!field) return {};
  const RegisterColumn& column = registerColumn(*field);
  if (container_.read(registerColumnPrefsProvider).hidden(sort.field, column.hiddenByDefault)) return {};
  return sort;
}

void RegisterPage::headerSortRequested(RegisterField field) {
  if (compact_ || grid_ == nullptr) return;
  const RegisterSort now = effectiveSort();
  const QString name = QString::fromLatin1(registerColumn(field).name);
  // None and descending go to ascending: there is no unsorted state.
  const bool ascending = !(now.field == name && now.ascending);
  userSorted_ = true;
  sortedJustNow_ = true;
  grid_->setUserSorted(true);
  container_.controller(registerSortProvider).set({name, ascending});
  grid_->afterFrame([this] {
    if (grid_ == nullptr || !std::exchange(sortedJustNow_, false)) return;
    grid_->scrollToSortEnd();
  });
}

void RegisterPage::savedSortChanged() {
  if (!waitingForSavedSort_ || grid_ == nullptr || container_.read(registerSavedSortProvider).isLoading()) return;
  waitingForSavedSort_ = false;
  grid_->afterFrame([this] {
    if (grid_ != nullptr && !userSorted_) grid_->scrollToSortEnd();
  });
}

RegisterColumnActions RegisterPage::columnActions() {
  RegisterColumnActions actions;
  actions.prefs = [this] { return container_.read(registerColumnPrefsProvider); };
  actions.setShown = [this](RegisterField field, bool show) {
    container_.controller(registerColumnPrefsProvider).setShown(QString::fromLatin1(registerColumn(field).name), show);
  };
  actions.setFitColumns = [this](bool fit) { setFitColumns(fit); };
  actions.resetColumns = [this] { resetColumns(); };
  return actions;
}

void RegisterPage::setFitColumns(bool fit) {
  if (fit && grid_ != nullptr) rememberedWidths_ = grid_->fittingWidths();
  container_.controller(registerColumnPrefsProvider).setFitColumns(fit);
}

void RegisterPage::resetColumns() {
  rememberedWidths_.clear();
  ++columnResetGeneration_;
  container_.controller(registerColumnPrefsProvider).reset();
  viewChangeSoon();
}

// Hide and show take effect on the live grid without a new one.
void RegisterPage::applyColumnPrefs() {
  if (grid_ == nullptr) return;
  const RegisterColumnPrefs prefs = container_.read(registerColumnPrefsProvider);
  for (const RegisterColumn& column : registerColumns()) {
    if (!column.userColumn) continue;
    const std::optional<bool> shown = prefs.shownEntry(QString::fromLatin1(column.name));
    const bool hidden = shown ? !*shown : column.hiddenByDefault;
    if (grid_->columnHidden(column.field) != hidden) grid_->setColumnHidden(column.field, hidden);
  }
}

}  // namespace pv
