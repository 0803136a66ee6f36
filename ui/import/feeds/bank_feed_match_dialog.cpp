#include "ui/import/feeds/bank_feed_match_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/async_value.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "database/tables/accounts_table.h"
#include "import/feeds/feed_match_account.h"
#include "core/error.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

BankFeedMatchDialog::BankFeedMatchDialog(StateContainer& state, QList<BankFeedAccount> unlinked, QWidget* parent)
    : QDialog(parent), state_(state), unlinked_(std::move(unlinked)), choice_(static_cast<std::size_t>(unlinked_.size())) {
  setObjectName(QStringLiteral("bank-feed-match-dialog"));
  setWindowTitle(QStringLiteral("Match bank-feed accounts"));
  setModal(true);
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  QLabel* intro = plainLabel(QStringLiteral("SimpleFIN found %1 account(s) not yet linked. Map each to an existing "
                                            "account, or create a new one.")
                                 .arg(unlinked_.size()),
                             this);
  intro->setObjectName(QStringLiteral("bank-feed-match-intro"));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* rows = new QGridLayout;
  rows->setColumnStretch(0, 1);
  for (qsizetype i = 0; i < unlinked_.size(); ++i) {
    const BankFeedAccount& account = unlinked_.at(i);
    QString label = account.name;
    if (!account.institution.isEmpty()) label += QStringLiteral(" (") + account.institution + u')';
    QLabel* name = plainLabel(label, this);
    name->setObjectName(QStringLiteral("bank-feed-match-name-%1").arg(i));
    auto* picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("bank-feed-match-choice-%1").arg(i));
    picker->setMinimumWidth(200);
    picker->addItem(QStringLiteral("Create new account"));
    const std::size_t row = static_cast<std::size_t>(i);
    connect(picker, &QComboBox::activated, this, [this, picker, row](int index) {
      const QVariant id = picker->itemData(index);
      choice_[row] = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    pickers_.push_back(picker);
    rows->addWidget(name, static_cast<int>(i), 0);
    rows->addWidget(picker, static_cast<int>(i), 1);
  }
  layout->addLayout(rows);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("bank-feed-match-cancel"));
  continue_ = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
  continue_->setObjectName(QStringLiteral("bank-feed-match-continue"));
  continue_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(continue_, &QPushButton::clicked, this, &BankFeedMatchDialog::proceed);
  layout->addWidget(buttons);

  state_.observe(this, accountsStreamProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    if (const std::vector<Account>* list = accounts.dataOrNull()) fillChoices(*list);
  });
}

void BankFeedMatchDialog::fillChoices(const std::vector<Account>& accounts) {
  for (std::size_t row = 0; row < pickers_.size(); ++row) {
    QComboBox* picker = pickers_[row];
    const QSignalBlocker quiet(picker);
    while (picker->count() > 1) picker->removeItem(1);
    int current = 0;
    for (const Account& account : accounts) {
      picker->addItem(literalText(account.name), QVariant::fromValue<qint64>(account.id));
      if (choice_[row] == account.id) current = picker->count() - 1;
    }
    // A chosen account that went away falls back to a new one.
    if (current == 0) choice_[row] = std::nullopt;
    picker->setCurrentIndex(current);
  }
}

void BankFeedMatchDialog::proceed() {
  if (working_) return;
  setWorking(true);
  createNext(0, {});
}

void BankFeedMatchDialog::createNext(std::size_t row, BankFeedAccountMap map) {
  if (row == choice_.size()) {
    chosen_ = std::move(map);
    setWorking(false);
    accept();
    return;
  }
  const BankFeedAccount& account = unlinked_.at(static_cast<qsizetype>(row));
  if (choice_[row].has_value()) {
    map[account.id] = *choice_[row];
    createNext(row + 1, std::move(map));
    return;
  }
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return failWith(std::make_exception_ptr(Error("no document is open")));
  whenFinished(this, addFeedMatchAccount(*db, account.name),
               [this, row, map = std::move(map)](const QFuture<FeedMatchAccount>& added) mutable {
    if (!holdsValue(added)) return failWith(failureOf(added));
    map[unlinked_.at(static_cast<qsizetype>(row)).id] = added.result().id;
    createNext(row + 1, std::move(map));
  });
}

void BankFeedMatchDialog::failWith(std::exception_ptr failure) {
  failure_ = failure ? std::move(failure) : std::make_exception_ptr(Error("an account was not created"));
  setWorking(false);
  reject();
}

void BankFeedMatchDialog::setWorking(bool working) {
  working_ = working;
  continue_->setEnabled(!working);
  cancel_->setEnabled(!working);
  for (QComboBox* picker : pickers_) picker->setEnabled(!working);
}

}  // namespace pv
