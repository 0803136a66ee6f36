#include "ui/mileage/post_trip_expense_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/accounts_table.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/state/money_styles_state.h"
#include "mileage/model/mileage_format.h"
#include "mileage/model/mileage_report.h"
#include "mileage/model/rate_resolver.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* errorLine(const QString& name, QWidget* parent) {
  QLabel* label = plainLabel(parent);
  label->setObjectName(name);
  label->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  label->setWordWrap(true);
  return label;
}

// A caption over its drop-down, in one widget to show or hide together.
QWidget* captioned(const QString& caption, QComboBox* box, QWidget* parent) {
  auto* field = new QWidget(parent);
  auto* column = new QVBoxLayout(field);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(plainLabel(caption, field));
  box->setParent(field);
  box->setAccessibleName(caption);
  column->addWidget(box);
  return field;
}

}  // namespace

PostTripExpenseDialog::PostTripExpenseDialog(StateContainer& state, Trip trip, QWidget* parent)
    : QDialog(parent), state_(state), trip_(std::move(trip)) {
  setObjectName(u"post-trip-dialog"_s);
  setWindowTitle(u"Post trip as expense"_s);
  setModal(true);
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);

  summary_ = plainLabel(this);
  summary_->setObjectName(u"post-trip-summary"_s);
  column->addWidget(summary_);

  noAccounts_ = errorLine(u"post-trip-no-accounts"_s, this);
  noAccounts_->setText(u"Add an account first."_s);
  column->addWidget(noAccounts_);
  account_ = new QComboBox;
  account_->setObjectName(u"post-trip-account"_s);
  accountField_ = captioned(u"Account"_s, account_, this);
  column->addWidget(accountField_);
  connect(account_, &QComboBox::activated, this, [this](int index) {
    accountId_ = account_->itemData(index).toLongLong();
    scheduleRefresh();
  });

  rateFor_ = new QComboBox;
  rateFor_->setObjectName(u"post-trip-rate-for"_s);
  rateField_ = captioned(u"Rate for"_s, rateFor_, this);
  column->addWidget(rateField_);
  connect(rateFor_, &QComboBox::activated, this, [this](int index) {
    jurisdiction_ = rateFor_->itemData(index).toString();
    scheduleRefresh();
  });
  noRates_ = errorLine(u"post-trip-no-rates"_s, this);
  noRates_->setText(u"No mileage rate configured yet — add one in the Rates tab."_s);
  column->addWidget(noRates_);

  QLabel* category = plainLabel(u"Category: "_s + mileageExpenseCategory(), this);
  category->setObjectName(u"post-trip-category"_s);
  category->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(category);

  column->addWidget(plainLabel(u"Comment"_s, this));
  comment_ = new QLineEdit(trip_.purpose, this);
  comment_->setObjectName(u"post-trip-comment"_s);
  comment_->setAccessibleName(u"Comment"_s);
  column->addWidget(comment_);

  problem_ = errorLine(u"post-trip-problem"_s, this);
  column->addWidget(problem_);
  amountLine_ = plainLabel(this);
  amountLine_->setObjectName(u"post-trip-amount"_s);
  QFont bold = amountLine_->font();
  bold.setBold(true);
  amountLine_->setFont(bold);
  column->addWidget(amountLine_);

  error_ = new InlineFailure(this);
  error_->setObjectName(u"post-trip-error"_s);
  error_->setWordWrap(true);
  column->addWidget(error_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new QPushButton(literalText(u"Cancel"_s), this);
  cancel_->setObjectName(u"post-trip-cancel"_s);
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel_);
  post_ = new QPushButton(literalText(u"Post"_s), this);
  post_->setObjectName(u"post-trip-post"_s);
  post_->setDefault(true);
  connect(post_, &QPushButton::clicked, this, &PostTripExpenseDialog::post);
  actions->addWidget(post_);
  column->addLayout(actions);

  const auto changed = [this](const auto&) { scheduleRefresh(); };
  state_.observe(this, scopedAccountsProvider, changed);
  state_.observe(this, mileageRatesStreamProvider, changed);
  state_.observe(this, accountMoneyStylesProvider, changed);
  state_.observe(this, numberMarksProvider, changed);
  state_.observe(this, loftdeskDateFormatProvider, changed);
  refresh();
}

void PostTripExpenseDialog::scheduleRefresh() {
  // Once the graph has settled, for every change told meanwhile.
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void PostTripExpenseDialog::refresh() {
  const NumberMarks marks = state_.read(numberMarksProvider);
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);
  summary_->setText(formatMiles(trip_.distanceMeters, marks) + u" on "_s +
                                format.shortDate(trip_.startTime.toLocalTime().date()));

  const AsyncValue<std::vector<Account>> accountsRead = state_.read(scopedAccountsProvider);
  const std::vector<Account> accounts = accountsRead.hasData() ? accountsRead.value() : std::vector<Account>{};
  if (!accountId_ && !accounts.empty()) accountId_ = accounts.front().id;
  account_->clear();
  for (const Account& account : accounts) {
    account_->addItem(account.name, account.id);
    if (accountId_ && account.id == *accountId_) account_->setCurrentIndex(account_->count() - 1);
  }
  noAccounts_->setVisible(accounts.empty());
  accountField_->setVisible(!accounts.empty());

  const AsyncValue<std::vector<MileageRate>> ratesRead = state_.read(mileageRatesStreamProvider);
  const std::vector<MileageRate> rates = ratesRead.hasData() ? ratesRead.value() : std::vector<MileageRate>{};
  const std::vector<QString> jurisdictions = rateJurisdictions(rates);
  if (!jurisdiction_ && !jurisdictions.empty()) jurisdiction_ = jurisdictions.front();
  rateFor_->clear();
  for (const QString& name : jurisdictions) {
    rateFor_->addItem(name, name);
    if (jurisdiction_ && name == *jurisdiction_) rateFor_->setCurrentIndex(rateFor_->count() - 1);
  }
  rateField_->setVisible(!jurisdictions.empty());
  noRates_->setVisible(jurisdictions.empty());

  amount_.reset();
  QString problem;
  if (jurisdiction_) {
    if (const std::optional<MileageRate> rate = rateResolver.resolve(rates, trip_.startTime, *jurisdiction_)) {
      amount_ = rateResolver.deduction(trip_, *rate);
    } else {
      problem = u"No rate configured for "_s + *jurisdiction_ + u" as of "_s +
                QString::number(trip_.startTime.toLocalTime().date().year()) + u". Add one in the Rates tab first."_s;
    }
  }
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  if (problem.isEmpty() && amount_) {
    const std::map<qint64, MoneyStyle> styles = state_.read(accountMoneyStylesProvider);
    const auto found = accountId_ ? styles.find(*accountId_) : styles.end();
    const MoneyStyle style = found != styles.end() ? found->second : state_.read(noCurrencyMoneyStyleProvider);
    amountLine_->setText(u"Amount: "_s + style.format(*amount_));
    amountLine_->show();
  } else {
    amountLine_->hide();
  }
  const bool chosenListed = accountId_ && std::any_of(accounts.begin(), accounts.end(), [this](const Account& a) {
                              return a.id == *accountId_;
                            });
  post_->setEnabled(chosenListed && amount_.has_value() && !posting_);
  cancel_->setEnabled(!posting_);
  adjustSize();  // lines come and go; the width stays
}

void PostTripExpenseDialog::setPosting(bool posting) {
  posting_ = posting;
  setLiteralText(*post_, posting ? u"Posting…"_s : u"Post"_s);
  refresh();
}

void PostTripExpenseDialog::post() {
  if (posting_ || !post_->isEnabled() || !accountId_ || !amount_) return;
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  error_->setMessage(QString());
  setPosting(true);
  const qint64 accountId = *accountId_;
  const Decimal amount = *amount_;
  const QString comment = comment_->text().trimmed();
  const QString tripUid = trip_.uid;
  const QPointer<PostTripExpenseDialog> self(this);
  const auto failed = [self](const std::exception_ptr& error) {
    PostTripExpenseDialog* const dialog = self.data();
    if (dialog == nullptr || !dialog->isVisible()) return;
    dialog->setPosting(false);
    dialog->error_->setMessage(u"Could not post this trip: "_s + errorText(error));
    dialog->adjustSize();
  };
  whenFinished(postTripAsExpense(*db, accountId, amount, comment, tripUid), [self, failed](QFuture<qint64> posted) {
    try {
      (void)posted.result();
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    PostTripExpenseDialog* const done = self.data();
    if (done != nullptr && done->isVisible()) done->accept();
  });
}

}  // namespace pv::mileage
