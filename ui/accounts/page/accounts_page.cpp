#include "ui/accounts/page/accounts_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <set>
#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/resilience.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ui/accounts/groups/group_ops.h"
#include "ui/accounts/header/account_header.h"
#include "ui/accounts/list/account_amount_label.h"
#include "ui/accounts/list/grouped_accounts_list.h"
#include "ui/accounts/page/accounts_page_state.h"
#include "ui/accounts/rows/account_row.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"

namespace pv {

namespace {

QWidget* centredIn(QWidget* parent, const std::vector<QWidget*>& parts) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  for (QWidget* part : parts) {
    part->setParent(box);
    column->addWidget(part, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  return box;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
}

}  // namespace

AccountsPage::AccountsPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), layout_(new QVBoxLayout(this)), add_(new QPushButton(this)) {
  setObjectName(QStringLiteral("AccountsPage"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  add_->setObjectName(QStringLiteral("accounts-add"));
  add_->setText(QStringLiteral("+  Add account"));
  add_->setAccessibleName(QStringLiteral("Add account"));
  add_->hide();
  QObject::connect(add_, &QPushButton::clicked, this, [this] {
    if (const std::shared_ptr<AccountFormOpener> opener = container_.read(accountFormOpenerProvider)) {
      opener->openAddAccount(container_, this);
    }
  });
  container_.observe(this, accountsStreamProvider, [this](const auto&) { refreshSoon(); });
  container_.observe(this, accountsPageLedgerProvider, [this](const auto&) { refreshSoon(); });
  container_.observe(this, accountsViewPrefsProvider, [this](const auto&) { refreshSoon(); });
}

AccountsPage::~AccountsPage() = default;

void AccountsPage::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void AccountsPage::showState(Shown what) {
  if (what == shown_) return;
  shown_ = what;
  list_ = nullptr;
  error_ = nullptr;
  header_ = nullptr;
  delete content_;
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  switch (what) {
    case Shown::none:
      break;
    case Shown::loading: {
      column->addWidget(centredIn(content_, {busyBar(QStringLiteral("accounts-loading"))}));
      break;
    }
    case Shown::failed:
      error_ = plainLabel();
      error_->setObjectName(QStringLiteral("accounts-load-error"));
      error_->setAlignment(Qt::AlignCenter);
      error_->setWordWrap(true);
      column->addWidget(centredIn(content_, {error_}));
      break;
    case Shown::empty: {
      column->addWidget(new WholeLedgerDisclosureBanner(container_, QStringLiteral("Accounts"), content_));
      column->addWidget(headerBar(content_));
      column->addWidget(divider(content_));
      auto* icon = new IconLabel(AppIcon::wallet, 48);
      icon->setObjectName(QStringLiteral("accounts-empty-icon"));
      icon->setForegroundRole(QPalette::Highlight);
      auto* headline = new QLabel(QStringLiteral("No accounts yet"));
      headline->setObjectName(QStringLiteral("accounts-empty-headline"));
      QFont headlineFont = headline->font();
      headlineFont.setPointSizeF(headlineFont.pointSizeF() * 1.5);
      headline->setFont(headlineFont);
      auto* hint = new QLabel(QStringLiteral("Add your first account to get started."));
      hint->setObjectName(QStringLiteral("accounts-empty-hint"));
      QWidget* body = centredIn(content_, {icon, headline, hint});
      body->setObjectName(QStringLiteral("accounts-empty"));
      column->addWidget(body, 1);
      break;
    }
    case Shown::accounts:
      column->addWidget(new WholeLedgerDisclosureBanner(container_, QStringLiteral("Accounts"), content_));
      column->addWidget(headerBar(content_));
      column->addWidget(divider(content_));
      list_ = new GroupedAccountsList(container_, content_);
      column->addWidget(list_, 1);
      break;
  }
  layout_->addWidget(content_);
  add_->setVisible(what == Shown::empty || what == Shown::accounts);
  placeAddButton();
}

QWidget* AccountsPage::headerBar(QWidget* parent) {
  header_ = new AccountHeader(container_, parent);
  header_->setSearchText(search_);
  return header_;
}

void AccountsPage::refresh() {
  const AsyncValue<std::vector<Account>> accounts = container_.read(accountsStreamProvider);
  if (accounts.isLoading()) return showState(Shown::loading);
  if (const AsyncError* error = accounts.errorOrNull()) {
    showState(Shown::failed);
    error_->setText(container_.read(liveCatalogueProvider)->accountsLoadFailed(errorText(error->error)));
    return;
  }
  if (accounts.value().empty()) {
    visibleCount_ = 0;
    showState(Shown::empty);
    AccountHeaderInputs inputs;
    inputs.grouping = AccountGroupBy::group;
    header_->setInputs(std::move(inputs));
    return;
  }
  const std::shared_ptr<const AccountsLedger> ledger = container_.read(accountsPageLedgerProvider);
  if (ledger == nullptr) return showState(Shown::loading);
  showState(Shown::accounts);

  const AccountsViewPrefs prefs = container_.read(accountsViewPrefsProvider);
  const AccountGroupBy grouping = prefs.groupBy.value_or(ledger->defaultGrouping());
  const AccountRowFilter filter{prefs.showClosed, prefs.hideZero, search_};
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  std::vector<AccountSection> sections =
      ledger->sections(grouping, filter, englishAccountSectionTexts(), prefs.sortBy);
  std::set<qint64> shownIds;
  for (const AccountSection& section : sections) {
    for (const Account& account : section.shown) shownIds.insert(account.id);
  }
  visibleCount_ = static_cast<int>(shownIds.size());
  if (const AppDatabase* const db = container_.read(databaseProvider); db != revealedIn_) {
    revealedNumbers_.clear();
    revealedIn_ = db;
  }
  std::erase_if(revealedNumbers_, [&shownIds](qint64 id) { return !shownIds.contains(id); });

  GroupedAccountsListConfig config;
  config.compact = false;
  config.scrollable = true;
  const QString trimmed = search_.trimmed();
  if (!trimmed.isEmpty()) config.emptyMessage = catalogue->accountsNoMatch(trimmed);
  // Groups are edited and accounts moved only while grouped by group.
  groupOps_.reset();
  std::function<void(const Account&)> moveToGroup;
  if (grouping == AccountGroupBy::group) {
    groupOps_ = std::make_shared<GroupOps>(container_, this, container_.read(databaseProvider), ledger,
                                           prefs.sortBy == AccountSortBy::nameOrder);
    std::shared_ptr<GroupOps> ops = groupOps_;
    config.headerMenu = [ops](QWidget* parent, const AccountSection& section) { return ops->headerMenu(parent, section); };
    config.onMoveAccount = [ops](const Account& account, const AccountSection& target, std::optional<qint64> before) {
      ops->moveAccount(account, target, before);
    };
    config.onMoveGroup = [ops](const AccountGroup& group, std::optional<qint64> before) { ops->moveGroup(group, before); };
    moveToGroup = [ops](const Account& account) { ops->moveToGroupDialog(account); };
  }
  const bool showAvailable = prefs.showAvailable;
  config.rowBuilder = [this, ledger, showAvailable, moveToGroup](QWidget* parent, const Account& account,
                                                                 const AccountSection&, bool selected) -> QWidget* {
    AccountRowInputs inputs{account, ledger, selected, showAvailable, moveToGroup};
    inputs.numberRevealed = revealedNumbers_.contains(account.id);
    inputs.onNumberRevealed = [this, id = account.id](bool revealed) {
      if (revealed) {
        revealedNumbers_.insert(id);
      } else {
        revealedNumbers_.erase(id);
      }
    };
    return new AccountRow(container_, std::move(inputs), parent);
  };
  list_->setContent(*ledger, std::move(sections), std::move(config));

  AccountHeaderInputs inputs;
  inputs.ledger = ledger;
  inputs.grouping = grouping;
  inputs.prefs = prefs;
  inputs.count = visibleCount_;
  inputs.onSearch = [this](const QString& text) {
    search_ = text;
    refresh();
  };
  if (groupOps_) inputs.onNewGroup = [ops = groupOps_] { ops->newGroup(); };
  header_->setInputs(std::move(inputs));
}

void AccountsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void AccountsPage::placeAddButton() {
  add_->adjustSize();
  add_->move(width() - add_->width() - 16, height() - add_->height() - 16);
  add_->raise();
}

}  // namespace pv
