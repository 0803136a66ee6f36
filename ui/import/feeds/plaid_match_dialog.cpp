#include "ui/import/feeds/plaid_match_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "database/tables/accounts_table.h"
#include "import/feeds/feed_match_account.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

constexpr int kLater = 0;
constexpr int kCreate = 1;

}  // namespace

PlaidMatchDialog::PlaidMatchDialog(StateContainer& state, QList<PlaidUnmappedAccount> unmapped, QWidget* parent)
    : QDialog(parent), state_(state), unmapped_(std::move(unmapped)), choice_(static_cast<std::size_t>(unmapped_.size())) {
  setObjectName(QStringLiteral("plaid-match-dialog"));
  setWindowTitle(QStringLiteral("Match your bank accounts"));
  setModal(true);
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  QLabel* intro = plainLabel(QStringLiteral("Choose the Pennyvane account each bank account belongs to."), this);
  intro->setObjectName(QStringLiteral("plaid-match-intro"));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* lines = new QGridLayout;
  lines->setColumnStretch(0, 1);
  for (qsizetype i = 0; i < unmapped_.size(); ++i) {
    QLabel* label = plainLabel(plaidUnmappedAccountLabel(unmapped_.at(i)), this);
    label->setObjectName(QStringLiteral("plaid-match-label-%1").arg(i));
    auto* picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("plaid-match-choice-%1").arg(i));
    picker->setMinimumWidth(200);
    picker->addItem(QStringLiteral("Not now"));
    picker->addItem(QStringLiteral("Create new account"));
    const std::size_t line = static_cast<std::size_t>(i);
    connect(picker, &QComboBox::activated, this, [this, picker, line](int index) {
      if (index == kLater) {
        choice_[line] = Choice{};
      } else if (index == kCreate) {
        choice_[line] = Choice{Choice::Kind::create, {}};
      } else {
        choice_[line] = Choice{Choice::Kind::existing, picker->itemData(index).toString()};
      }
    });
    pickers_.push_back(picker);
    lines->addWidget(label, static_cast<int>(i), 0);
    lines->addWidget(picker, static_cast<int>(i), 1);
  }
  layout->addLayout(lines);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("plaid-match-cancel"));
  continue_ = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
  continue_->setObjectName(QStringLiteral("plaid-match-continue"));
  continue_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(continue_, &QPushButton::clicked, this, &PlaidMatchDialog::proceed);
  layout->addWidget(buttons);

  state_.observe(this, accountsStreamProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    if (const std::vector<Account>* list = accounts.dataOrNull()) fillChoices(*list);
  });
}

void PlaidMatchDialog::fillChoices(const std::vector<Account>& accounts) {
  std::vector<const Account*> named;
  for (const Account& account : accounts) {
    if (account.uid && !account.uid->isEmpty() && !account.deletedAt) named.push_back(&account);
  }
  std::ranges::stable_sort(named, [](const Account* a, const Account* b) {
    return QString::localeAwareCompare(a->name, b->name) < 0;
  });
  for (std::size_t line = 0; line < pickers_.size(); ++line) {
    QComboBox* picker = pickers_[line];
    const QSignalBlocker quiet(picker);
    while (picker->count() > kCreate + 1) picker->removeItem(kCreate + 1);
    int current = choice_[line].kind == Choice::Kind::create ? kCreate : kLater;
    for (const Account* account : named) {
      picker->addItem(literalText(account->name), *account->uid);
      if (choice_[line].kind == Choice::Kind::existing && choice_[line].uid == *account->uid) {
        current = picker->count() - 1;
      }
    }
    // A chosen account that went away falls back to later.
    if (choice_[line].kind == Choice::Kind::existing && current == kLater) choice_[line] = Choice{};
    picker->setCurrentIndex(current);
  }
}

void PlaidMatchDialog::proceed() {
  if (working_) return;
  setWorking(true);
  createNext(0, {});
}

void PlaidMatchDialog::createNext(std::size_t line, std::map<int, QString> chosen) {
  while (line < choice_.size() && choice_[line].kind != Choice::Kind::create) {
    if (choice_[line].kind == Choice::Kind::existing) chosen[static_cast<int>(line)] = choice_[line].uid;
    ++line;
  }
  if (line == choice_.size()) {
    chosen_ = std::move(chosen);
    setWorking(false);
    accept();
    return;
  }
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return failWith(std::make_exception_ptr(Error("no document is open")));
  const QString name = unmapped_.at(static_cast<qsizetype>(line)).account.name;
  whenFinished(this, addFeedMatchAccount(*db, name), [this, line, chosen = std::move(chosen)](const QFuture<FeedMatchAccount>& added) mutable {
    if (!holdsValue(added)) return failWith(failureOf(added));
    // A link names the ledger account by its uid.
    const std::optional<QString> uid = added.result().uid;
    if (!uid.has_value()) return failWith(std::make_exception_ptr(Error("the new account has no uid")));
    chosen[static_cast<int>(line)] = *uid;
    createNext(line + 1, std::move(chosen));
  });
}

void PlaidMatchDialog::failWith(std::exception_ptr failure) {
  failure_ = failure ? std::move(failure) : std::make_exception_ptr(Error("an account was not created"));
  setWorking(false);
  reject();
}

void PlaidMatchDialog::setWorking(bool working) {
  working_ = working;
  continue_->setEnabled(!working);
  cancel_->setEnabled(!working);
  for (QComboBox* picker : pickers_) picker->setEnabled(!working);
}

}  // namespace pv
