#include "ui/accounts/header/account_header.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/resilience.h"
#include "database/engine/watch.h"
#include "reports/grid/report_grid.h"
#include "ledger/accounts/account_actions.h"
#include "ui/accounts/accounts_navigation.h"
#include "ui/accounts/export/account_list_export.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/pill_button.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/list_actions.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/print/grid_print.h"

namespace pv {

namespace {

constexpr int kCompactWidth = 600;

// Outlined, and filled with the highlight while checked.
constexpr PillButton::Shape kPill{
    .radius = 14, .paddingX = 12, .paddingY = 4, .minContentHeight = 22, .fillWhenChecked = true};

struct ExportFormat {
  const char* key;
  const char* label;
};
constexpr ExportFormat kFormats[] = {{"txt", "TXT"}, {"csv", "CSV"}, {"qif", "QIF"}, {"xml", "XML"}, {"json", "JSON"}};

QToolButton* pill(QWidget* parent, const char* name, const QString& tooltip, Symbol symbol) {
  auto* button = new PillButton(kPill, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tooltip);
  button->setIcon(symbolIcon(symbol, button->palette().color(QPalette::ButtonText)));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setMenu(new QMenu(button));
  return button;
}

QToolButton* chip(QWidget* parent, const char* name, const QString& text) {
  auto* button = new PillButton(kPill, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(true);
  setLiteralText(*button, text);
  button->setAccessibleName(text);
  return button;
}

QPushButton* outlined(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(false);
  return button;
}

// One line, cut with an ellipsis to the width it is given.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
  void setFullText(const QString& text) {
    full_ = text;
    setToolTip(plainAutoText(text));
    elide();
  }
  [[nodiscard]] const QString& fullText() const noexcept { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
  QString full_;
};

bool askIncludeNumbers(QWidget* context) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Include account numbers?"),
                  QStringLiteral("By default, this export leaves account numbers out \u2014 they can enable ACH debits, "
                                 "and combined with the bank name are equivalent to a full account + routing number. "
                                 "Only include them if you specifically need them in this file."),
                  QMessageBox::NoButton, context);
  box.setObjectName(QStringLiteral("accounts-numbers-question"));
  QPushButton* exclude = box.addButton(QStringLiteral("Exclude (recommended)"), QMessageBox::RejectRole);
  QPushButton* include = box.addButton(QStringLiteral("Include"), QMessageBox::AcceptRole);
  box.setDefaultButton(exclude);
  box.setEscapeButton(exclude);
  box.exec();
  return box.clickedButton() == include;
}

void tellFailure(QWidget* context, const QString& words) {
  if (SnackBarHost* host = nearestSnackBarHost(context)) showFailureSnackBarOnce(*host, words);
}

}  // namespace

const ComputedProvider<AccountsSavePanelMaker> accountsSavePanelProvider(
    QStringLiteral("accountsSavePanelProvider"),
    [](Ref&) -> AccountsSavePanelMaker { return [](QWidget* context) { return platformSavePanel(context); }; });

const ComputedProvider<AccountsPrintDialogMaker> accountsPrintDialogProvider(
    QStringLiteral("accountsPrintDialogProvider"),
    [](Ref&) -> AccountsPrintDialogMaker { return [](QWidget* context) { return platformPrintDialog(context); }; });

const ComputedProvider<AccountNumbersQuestion> accountNumbersQuestionProvider(
    QStringLiteral("accountNumbersQuestionProvider"),
    [](Ref&) -> AccountNumbersQuestion { return askIncludeNumbers; });

AccountHeader::AccountHeader(StateContainer& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      count_(new ElidedLabel(this)),
      options_(new QWidget(this)),
      search_(new QLineEdit(options_)),
      groupBy_(pill(options_, "accounts-group-by", QStringLiteral("Group by"), Symbol::table)),
      sortBy_(pill(options_, "accounts-sort-by", QStringLiteral("Sort by"), Symbol::filterList)),
      showClosed_(chip(options_, "accounts-show-closed", QStringLiteral("Show closed accounts"))),
      hideZero_(chip(options_, "accounts-hide-zero", QStringLiteral("Hide zero balances"))),
      showAvailable_(chip(options_, "accounts-show-available", QStringLiteral("Available balance"))),
      viewMenu_(new QToolButton(options_)),
      viewAvailable_(nullptr),
      newGroup_(outlined(options_, "accounts-new-group", QStringLiteral("New group"))),
      export_(pill(options_, "accounts-export", QStringLiteral("Export accounts"), Symbol::share)),
      print_(new ListPrintPill(QStringLiteral("Print accounts"), [this] { printList(); }, options_)),
      trash_(outlined(options_, "accounts-view-trash", QStringLiteral("View trash"))) {
  setObjectName(QStringLiteral("accounts-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(12);
  count_->setObjectName(QStringLiteral("accounts-count"));
  count_->setForegroundRole(QPalette::PlaceholderText);
  count_->setMinimumWidth(0);
  count_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(count_, 1, Qt::AlignTop);
  row->addWidget(options_, 3);

  auto* flow = new FlowLayout(8, 8, options_);
  flow->setContentsMargins(0, 0, 0, 0);

  search_->setObjectName(QStringLiteral("accounts-search"));
  search_->setPlaceholderText(QStringLiteral("Search accounts"));
  search_->setAccessibleName(QStringLiteral("Search accounts"));
  search_->setFixedWidth(200);
  search_->addAction(symbolIcon(Symbol::filterList, palette().color(QPalette::PlaceholderText)),
                     QLineEdit::LeadingPosition);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A copy: the call may hand the header new inputs.
    const std::function<void(const QString&)> onSearch = inputs_.onSearch;
    if (onSearch) onSearch(text);
  });

  const AccountSectionTexts& texts = englishAccountSectionTexts();
  for (AccountGroupBy choice : {AccountGroupBy::group, AccountGroupBy::accountType, AccountGroupBy::bank,
                                AccountGroupBy::currency, AccountGroupBy::none}) {
    QAction* action = addLiteralAction(*groupBy_->menu(), texts.groupByLabel(choice));
    action->setObjectName(QStringLiteral("accounts-group-by-") + nameOf(choice));
    action->setCheckable(true);
    action->setData(static_cast<int>(choice));
    connect(action, &QAction::triggered, this, [this, choice] {
      state_.controller(accountsViewPrefsProvider).setGroupBy(choice);
    });
  }
  for (AccountSortBy choice : {AccountSortBy::myOrder, AccountSortBy::nameOrder}) {
    QAction* action = addLiteralAction(*sortBy_->menu(), texts.sortByLabel(choice));
    action->setObjectName(QStringLiteral("accounts-sort-by-") + idOf(choice));
    action->setCheckable(true);
    action->setData(static_cast<int>(choice));
    connect(action, &QAction::triggered, this, [this, choice] {
      state_.controller(accountsViewPrefsProvider).setSortBy(choice);
    });
  }
  // `clicked` carries the new state; a change made by setInputs stays silent.
  connect(showClosed_, &QToolButton::clicked, this,
          [this](bool on) { state_.controller(accountsViewPrefsProvider).setShowClosed(on); });
  connect(hideZero_, &QToolButton::clicked, this,
          [this](bool on) { state_.controller(accountsViewPrefsProvider).setHideZero(on); });
  connect(showAvailable_, &QToolButton::clicked, this,
          [this](bool on) { state_.controller(accountsViewPrefsProvider).setShowAvailable(on); });

  viewMenu_->setObjectName(QStringLiteral("accounts-view-menu"));
  viewMenu_->setAccessibleName(QStringLiteral("Show menu"));
  viewMenu_->setToolTip(QStringLiteral("Show menu"));
  viewMenu_->setIcon(symbolIcon(Symbol::eye, palette().color(QPalette::ButtonText)));
  viewMenu_->setAutoRaise(true);
  viewMenu_->setPopupMode(QToolButton::InstantPopup);
  viewMenu_->setMenu(new QMenu(viewMenu_));
  viewAvailable_ = addLiteralAction(*viewMenu_->menu(), QStringLiteral("Available balance"));
  viewAvailable_->setObjectName(QStringLiteral("accounts-view-available"));
  viewAvailable_->setCheckable(true);
  connect(viewAvailable_, &QAction::triggered, this, [this] {
    state_.controller(accountsViewPrefsProvider).setShowAvailable(!inputs_.prefs.showAvailable);
  });

  connect(newGroup_, &QPushButton::clicked, this, [this] {
    const std::function<void()> onNewGroup = inputs_.onNewGroup;
    if (onNewGroup) onNewGroup();
  });
  setLiteralText(*export_, QStringLiteral("Export"));
  export_->setAccessibleName(QStringLiteral("Export accounts"));
  for (const ExportFormat& format : kFormats) {
    const QString key = QString::fromLatin1(format.key);
    QAction* action = addLiteralAction(*export_->menu(), QString::fromLatin1(format.label));
    action->setObjectName(QStringLiteral("accounts-export-") + key);
    connect(action, &QAction::triggered, this, [this, key] { exportList(key); });
  }
  print_->setObjectName(QStringLiteral("accounts-print"));
  connect(trash_, &QPushButton::clicked, this, [this] { showTrash(); });

  for (QWidget* control : std::initializer_list<QWidget*>{search_, groupBy_, sortBy_, showClosed_, hideZero_,
                                                           showAvailable_, viewMenu_, newGroup_, export_, print_,
                                                           trash_}) {
    flow->addWidget(control);
  }

  // The print dialog is modal: it opens once the counter's change has been
  // told to every listener, not inside that notification.
  printOnRequest(*this, state_, accountsPrintRequestProvider,
                 [this] { QMetaObject::invokeMethod(this, [this] { printList(); }, Qt::QueuedConnection); });
  reshape();
  refreshControls();
}

AccountHeader::~AccountHeader() = default;

void AccountHeader::setInputs(AccountHeaderInputs inputs) {
  inputs_ = std::move(inputs);
  refreshControls();
}

void AccountHeader::setSearchText(const QString& text) {
  const QSignalBlocker quiet(search_);
  search_->setText(text);
}

void AccountHeader::refreshControls() {
  static_cast<ElidedLabel*>(count_)->setFullText(state_.read(liveCatalogueProvider)->accountsCount(inputs_.count));
  const AccountSectionTexts& texts = englishAccountSectionTexts();
  const AccountsViewPrefs& prefs = inputs_.prefs;
  setLiteralText(*groupBy_, state_.read(liveCatalogueProvider)->accountsGroupByPill(texts.groupByLabel(inputs_.grouping)));
  for (QAction* action : groupBy_->menu()->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(inputs_.grouping));
  }
  setLiteralText(*sortBy_, state_.read(liveCatalogueProvider)->accountsSortByPill(texts.sortByLabel(prefs.sortBy)));
  for (QAction* action : sortBy_->menu()->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(prefs.sortBy));
  }
  showClosed_->setChecked(prefs.showClosed);
  hideZero_->setChecked(prefs.hideZero);
  showAvailable_->setChecked(prefs.showAvailable);
  viewAvailable_->setChecked(prefs.showAvailable);

  const bool hasAccounts = inputs_.ledger != nullptr;
  for (QWidget* option : {static_cast<QWidget*>(search_), static_cast<QWidget*>(groupBy_),
                          static_cast<QWidget*>(sortBy_), static_cast<QWidget*>(showClosed_),
                          static_cast<QWidget*>(hideZero_)}) {
    option->setVisible(hasAccounts);
  }
  showAvailable_->setVisible(hasAccounts && !compact_);
  viewMenu_->setVisible(hasAccounts && compact_);
  newGroup_->setVisible(static_cast<bool>(inputs_.onNewGroup));
}

void AccountHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reshape();
}

void AccountHeader::reshape() {
  const bool compact = width() < kCompactWidth;
  if (compact == compact_) return;
  compact_ = compact;
  refreshControls();
}

void AccountHeader::exportList(const QString& format) {
  const bool known = std::any_of(std::begin(kFormats), std::end(kFormats),
                                 [&format](const ExportFormat& f) { return format == QLatin1String(f.key); });
  if (!known) return;
  const QPointer<AccountHeader> alive(this);
  bool includeNumbers = false;
  // QIF carries no numbers, so there is nothing to ask.
  if (format != QLatin1String("qif")) includeNumbers = state_.read(accountNumbersQuestionProvider)(this);
  if (alive.isNull() || !isVisible()) return;

  const AccountListData list = accountListData(inputs_.ledger.get(), inputs_.grouping, includeNumbers);
  const bool available = inputs_.prefs.showAvailable;
  QString text;
  if (format == QLatin1String("csv")) {
    text = accountListToCsv(list.rows, available, list.totals);
  } else if (format == QLatin1String("txt")) {
    text = accountListToTxt(list.rows, available, state_.read(readFileMarksProvider), list.totals);
  } else if (format == QLatin1String("qif")) {
    text = accountListToQif(list.rows);
  } else if (format == QLatin1String("xml")) {
    text = accountListToXml(list.rows, list.totals);
  } else {
    text = accountListToJson(list.rows, list.totals);
  }
  try {
    const SavePanel panel = state_.read(accountsSavePanelProvider)(this);
    const std::optional<QString> path = saveTextFile(text, format, QStringLiteral("Accounts.") + format, panel);
    if (!path || alive.isNull()) return;
    if (SnackBarHost* host = nearestSnackBarHost(this)) host->show({.message = describeSaveResult(*path)});
  } catch (...) {
    if (alive.isNull()) return;
    tellFailure(this, state_.read(liveCatalogueProvider)->accountsExportFailed(errorText(std::current_exception())));
  }
}

void AccountHeader::printList() {
  const QPointer<AccountHeader> alive(this);
  try {
    const AccountListData list = accountListData(inputs_.ledger.get(), inputs_.grouping, false);
    const ReportGrid grid = withoutColumn(
        accountListGrid(list.rows, list.totals, state_.read(readFileMarksProvider), inputs_.prefs.showAvailable));
    const std::unique_ptr<GridPrintDialog> dialog = state_.read(accountsPrintDialogProvider)(this);
    printGrid(grid, QStringLiteral("Accounts"), *dialog, *state_.read(registerClockProvider));
  } catch (...) {
    if (alive.isNull()) return;
    tellFailure(this, errorText(std::current_exception()));
  }
}

void AccountHeader::showTrash() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  const auto actions = std::make_shared<const AccountActions>(*db, state_.read(liveCatalogueProvider));
  TrashDialogParts parts;
  parts.title = QStringLiteral("Deleted Accounts");
  parts.items = [db, actions](std::function<void(const std::vector<TrashItem>&)> onItems,
                     std::function<void(std::exception_ptr)> onError) -> std::shared_ptr<void> {
    WatchHandlers<std::vector<Account>> handlers;
    handlers.value = [onItems](const std::vector<Account>& deleted) {
      std::vector<TrashItem> items;
      items.reserve(deleted.size());
      for (const Account& account : deleted) items.push_back({account.id, account.name});
      onItems(items);
    };
    handlers.error = [onError](const std::exception_ptr& error) { onError(error); };
    return std::make_shared<WatchSubscription>(actions->deleted().subscribe(std::move(handlers)));
  };
  parts.purge = [db, actions](qint64 id) { return actions->purge(id); };
  parts.restore = [db, actions](qint64 id) { return actions->restore(id); };
  parts.purgeWarning = QStringLiteral(
      "Transfers to or from other accounts will be kept as regular transactions in those accounts, not deleted.");
  parts.reportError = [self = QPointer<AccountHeader>(this)](std::exception_ptr error) {
    if (self) tellFailure(self, errorText(error));
  };
  showTrashDialog(this, std::move(parts));
}

}  // namespace pv
