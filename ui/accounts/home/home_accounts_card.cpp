#include "ui/accounts/home/home_accounts_card.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/state_container.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ui/accounts/accounts_navigation.h"
#include "ui/accounts/list/account_amount_label.h"
#include "ui/accounts/list/grouped_accounts_list.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

bool amountGoesUnderName(int amountWidth, int rowWidth) {
  return amountWidth + HomeAccountRow::kNameRoom > rowWidth;
}

HomeAccountRow::HomeAccountRow(StateContainer& container, const AccountsLedger& ledger, const Account& account,
                               bool selected, QWidget* parent)
    : QWidget(parent),
      container_(container),
      accountId_(account.id),
      grid_(new QGridLayout(this)),
      fullName_(account.name) {
  setObjectName(QStringLiteral("home-account-") + QString::number(account.id));
  setProperty("selected", selected);
  setAutoFillBackground(selected);
  setBackgroundRole(selected ? QPalette::Highlight : QPalette::Window);
  setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
  grid_->setContentsMargins(24, 3, 12, 3);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(0);
  name_ = plainLabel(this);
  name_->setObjectName(QStringLiteral("home-account-name"));
  name_->setText(account.name);
  name_->setToolTip(plainAutoText(account.name));
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  const auto balance = ledger.balances.find(account.id);
  const Decimal shown = balance != ledger.balances.end() ? balance->second : account.initialBalance;
  amount_ = new AccountAmountLabel(container, shown, ledger.styleOf(account), false, true, this);
  place(false);
  if (account.isClosed) {
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(kClosedOpacity);
    setGraphicsEffect(faded);
  }
}

void HomeAccountRow::place(bool under) {
  under_ = under;
  grid_->removeWidget(name_);
  grid_->removeWidget(amount_);
  grid_->addWidget(name_, 0, 0);
  if (under) {
    grid_->addWidget(amount_, 1, 0);
    amount_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    grid_->addWidget(amount_, 0, 1);
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  grid_->setColumnStretch(0, 1);
}

void HomeAccountRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool under = amountGoesUnderName(amount_->fontMetrics().horizontalAdvance(amount_->text()), width());
  if (under != under_) place(under);
  // The name is cut with an ellipsis, never wrapped.
  const int room = under ? width() - 36 : width() - 44 - amount_->sizeHint().width();
  name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(room, 0)));
}

void HomeAccountRow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openAccountRegister(container_, accountId_);
  }
}

HomeAccountsCard::HomeAccountsCard(StateContainer& container, std::function<void()> openAccounts, QWidget* parent)
    : QWidget(parent), container_(container), openAccounts_(std::move(openAccounts)) {
  setObjectName(QStringLiteral("HomeAccountsCard"));
  setProperty("card", true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  auto* heading = new QPushButton(QStringLiteral("Accounts"), this);
  heading->setObjectName(QStringLiteral("home-accounts-heading"));
  // The chevron after the title.
  heading->setLayoutDirection(Qt::RightToLeft);
  heading->setIcon(appIcon(AppIcon::chevronRight, QPalette::ButtonText));
  heading->setFlat(true);
  heading->setAccessibleName(QStringLiteral("Accounts"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading, 0, Qt::AlignLeft);
  list_ = new GroupedAccountsList(container_, this);
  column->addWidget(list_);
  QObject::connect(heading, &QPushButton::clicked, this, [this] {
    if (openAccounts_) openAccounts_();
  });
  container_.observe(this, accountsViewPrefsProvider, [this](const AccountsViewPrefs&) {
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
  });
}

void HomeAccountsCard::setLedger(AccountsLedger ledger) {
  ledger_ = std::move(ledger);
  refresh();
}

void HomeAccountsCard::refresh() {
  if (!ledger_.has_value()) return;
  const AccountsViewPrefs prefs = container_.read(accountsViewPrefsProvider);
  const AccountGroupBy grouping = prefs.groupBy.value_or(ledger_->defaultGrouping());
  std::vector<AccountSection> sections = ledger_->sections(
      grouping, AccountRowFilter{prefs.showClosed, prefs.hideZero, QString()}, englishAccountSectionTexts(),
      prefs.sortBy);
  GroupedAccountsListConfig config;
  config.compact = true;
  config.scrollable = false;
  config.rowBuilder = [this](QWidget* parent, const Account& account, const AccountSection&, bool selected) {
    return new HomeAccountRow(container_, *ledger_, account, selected, parent);
  };
  list_->setContent(*ledger_, std::move(sections), std::move(config));
}

}  // namespace pv
