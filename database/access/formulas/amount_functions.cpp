#include "database/access/formulas/amount_functions.h"

#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/canonical_formula.h"
#include "core/rational.h"
#include "database/access/formulas/amount_function_data.h"
#include "database/access/register/register_bills.h"
#include "database/access/register/register_rows.h"
#include "database/access/schedules/schedule_amount_context.h"
#include "database/schema/ledger_codes.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

// The quotient of the interest is cut here before it is rounded to cents.
constexpr int kInterestQuotientPlaces = 20;

FunctionFault notCalculableFault() { return FunctionFault{AmountExpressionFault::notCalculable, QString()}; }

// The account's register lines, reduced to their days and running balances.
struct Ledger {
  Decimal opening;
  std::vector<std::pair<QDate, Decimal>> running;  // day, balance after the line
  Decimal balance;                                  // after every line
};

template <class Row>
BalanceLine balanceLineOfRow(const Row& row) {
  return BalanceLine{.id = row.id,
                     .accountId = row.accountId,
                     .date = row.date,
                     .type = row.type,
                     .state = row.state,
                     .amount = row.amount,
                     .transferAccountId = row.transferAccountId,
                     .transferAmount = row.transferAmount,
                     .transferState = row.transferState};
}

}  // namespace

BalanceLine balanceLineOf(const Transaction& row) { return balanceLineOfRow(row); }

BalanceLine balanceLineOf(const LedgerTransaction& row) { return balanceLineOfRow(row); }

Transaction transactionOf(const BalanceLine& line) {
  Transaction row;
  row.id = line.id;
  row.accountId = line.accountId;
  row.date = line.date;
  row.type = line.type;
  row.state = line.state;
  row.amount = line.amount;
  row.transferAccountId = line.transferAccountId;
  row.transferAmount = line.transferAmount;
  row.transferState = line.transferState;
  return row;
}

BalanceSplit balanceSplitOf(const TransactionSplit& row) {
  return BalanceSplit{.id = row.id, .transactionId = row.transactionId, .transferAccountId = row.transferAccountId,
                      .amount = row.amount};
}

BalanceSplit balanceSplitOf(const LedgerSplit& row) {
  return BalanceSplit{.id = row.id, .transactionId = row.transactionId, .transferAccountId = row.transferAccountId,
                      .amount = row.amount};
}

struct AmountFunctionSource::Caches {
  std::unordered_map<qint64, const Account*> accounts;
  QHash<QString, qint64> accountIdByUid;
  std::unordered_map<qint64, Ledger> ledgers;
  std::optional<std::unordered_map<qint64, const BalanceLine*>> transactionsById;
};

std::shared_ptr<AmountFunctionSource> AmountFunctionSource::make(AmountFunctionData data) {
  return std::shared_ptr<AmountFunctionSource>(new AmountFunctionSource(std::move(data)));
}

AmountFunctionSource::AmountFunctionSource(AmountFunctionData data)
    : data_(std::make_unique<const AmountFunctionData>(std::move(data))), caches_(std::make_unique<Caches>()) {
  for (const Account& account : data_->accounts) {
    caches_->accounts.emplace(account.id, &account);
    if (account.uid.has_value()) caches_->accountIdByUid.insert(*account.uid, account.id);
  }
}

AmountFunctionSource::~AmountFunctionSource() = default;

bool AmountFunctionSource::ready() const noexcept { return data_->ready; }

std::shared_ptr<AmountFunctionResolver> AmountFunctionSource::forField(qint64 accountId) {
  return std::make_shared<BoundAmountFunctions>(shared_from_this(), currencyCodeOf(accountId), std::nullopt, false);
}

std::shared_ptr<AmountFunctionResolver> AmountFunctionSource::forSchedule(qint64 accountId, QDate day,
                                                                          bool isoDatesOnly) {
  return std::make_shared<BoundAmountFunctions>(shared_from_this(), currencyCodeOf(accountId), day, isoDatesOnly);
}

Decimal AmountFunctionSource::balanceOf(qint64 accountId, std::optional<QDate> day) {
  auto cached = caches_->ledgers.find(accountId);
  if (cached == caches_->ledgers.end()) {
    if (!caches_->transactionsById.has_value()) {
      caches_->transactionsById.emplace();
      for (const BalanceLine& row : data_->transactions) caches_->transactionsById->emplace(row.id, &row);
    }
    std::vector<Transaction> rows;
    for (const BalanceLine& row : data_->transactions) {
      if (row.accountId == accountId ||
          (row.transferAccountId == accountId && transactionTypeOfCode(row.type) == TransactionType::transfer)) {
        rows.push_back(transactionOf(row));
      }
    }
    // The split lines that transfer in, and their parents.
    std::vector<TransactionSplit> incoming;
    std::map<qint64, Transaction> parents;
    for (const BalanceSplit& split : data_->splits) {
      if (split.transferAccountId != accountId) continue;
      incoming.push_back(TransactionSplit{.id = split.id, .transactionId = split.transactionId,
                                          .transferAccountId = split.transferAccountId, .amount = split.amount});
      const auto parent = caches_->transactionsById->find(split.transactionId);
      if (parent != caches_->transactionsById->end()) parents.emplace(split.transactionId, transactionOf(*parent->second));
    }
    for (Transaction& line : incomingSplitTransfers(incoming, parents, accountId)) rows.push_back(std::move(line));
    Ledger ledger;
    const Account* account = accountById(accountId);
    if (account != nullptr) ledger.opening = account->initialBalance;
    const RegisterData built = buildRegister(ledger.opening, rows, accountId);
    ledger.running.reserve(built.rows->size());
    for (const RegisterRow& line : *built.rows) ledger.running.emplace_back(line.date, line.balance);
    ledger.balance = built.summary.balance;
    cached = caches_->ledgers.emplace(accountId, std::move(ledger)).first;
  }
  const Ledger& ledger = cached->second;
  if (!day.has_value()) return ledger.balance;
  const auto after = std::upper_bound(ledger.running.begin(), ledger.running.end(), *day,
                                      [](QDate d, const std::pair<QDate, Decimal>& line) { return d < line.first; });
  return after == ledger.running.begin() ? ledger.opening : std::prev(after)->second;
}

std::optional<Decimal> AmountFunctionSource::billsBefore(qint64 accountId, QDate day) {
  // Noon keeps the local day of `now` the day itself in every zone.
  const QDateTime now(day, QTime(12, 0));
  const std::vector<BillOccurrence> bills =
      billOccurrences(accountId, 1, data_->schedules, &schedulesContext(), now,
                      {.accountIdByUid = caches_->accountIdByUid, .before = day});
  Decimal net;
  for (const BillOccurrence& bill : bills) {
    if (bill.notWorkedOut) return std::nullopt;
    net += bill.deposit;
    net -= bill.withdrawal;
  }
  return net;
}

ScheduleAmountContext& AmountFunctionSource::schedulesContext() {
  if (!context_) context_ = std::make_unique<ScheduleAmountContext>(*this);
  return *context_;
}

std::optional<QString> AmountFunctionSource::currencyCodeOf(qint64 accountId) const {
  const auto style = data_->currencies.find(accountId);
  if (style == data_->currencies.end()) return std::nullopt;
  return style->second.code.trimmed().toUpper();
}

int AmountFunctionSource::decimalPlacesOf(qint64 accountId) const {
  const auto style = data_->currencies.find(accountId);
  return style == data_->currencies.end() ? 2 : style->second.decimalPlaces;
}

QDate AmountFunctionSource::today() const { return data_->today ? data_->today() : QDate::currentDate(); }

const Account* AmountFunctionSource::accountById(qint64 accountId) const {
  const auto found = caches_->accounts.find(accountId);
  return found == caches_->accounts.end() ? nullptr : found->second;
}

BoundAmountFunctions::BoundAmountFunctions(std::shared_ptr<AmountFunctionSource> source,
                                           std::optional<QString> currencyCode, std::optional<QDate> asOf,
                                           bool isoDatesOnly)
    : source_(std::move(source)),
      currencyCode_(std::move(currencyCode)),
      asOf_(asOf),
      isoDatesOnly_(isoDatesOnly) {}

std::variant<const Account*, FunctionFault> BoundAmountFunctions::find(const QString& name) const {
  if (!source_->ready()) return notCalculableFault();
  const QString wanted = name.toLower();
  const Account* match = nullptr;
  for (const Account& account : source_->data().accounts) {
    if (account.name.toLower() != wanted) continue;
    if (match != nullptr) return FunctionFault{AmountExpressionFault::ambiguousAccountName, name};
    match = &account;
  }
  if (match == nullptr) return FunctionFault{AmountExpressionFault::unknownAccount, name};
  const std::optional<QString> code = source_->currencyCodeOf(match->id);
  if (!code.has_value() || !currencyCode_.has_value() || *code != *currencyCode_) {
    return FunctionFault{AmountExpressionFault::otherCurrency, name};
  }
  return match;
}

std::optional<QDate> BoundAmountFunctions::dateOf(const QString& text) const {
  if (!isoDatesOnly_ && source_->data().userDates) {
    if (const std::optional<QDate> day = source_->data().userDates(text); day.has_value() && day->isValid()) {
      return day;
    }
  }
  const std::optional<QString> iso = isoDayOrNull(text);
  if (!iso.has_value()) return std::nullopt;
  const QDate day = QDate::fromString(*iso, QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return day;
}

FunctionAnswer BoundAmountFunctions::balance(const QString& account, const std::optional<QString>& date,
                                             std::optional<int> day) {
  const auto found = find(account);
  if (const auto* fault = std::get_if<FunctionFault>(&found)) return *fault;
  const Account& row = *std::get<const Account*>(found);
  std::optional<QDate> on;
  if (day.has_value()) {
    on = recentDayOfMonth(source_->today(), *day);
  } else if (date.has_value()) {
    on = dateOf(*date);
    if (!on.has_value()) return FunctionFault{AmountExpressionFault::badDate, *date};
  }
  return FunctionValue{source_->balanceOf(row.id, on)};
}

FunctionAnswer BoundAmountFunctions::interest(const QString& account) {
  const auto found = find(account);
  if (const auto* fault = std::get_if<FunctionFault>(&found)) return *fault;
  const Account& row = *std::get<const Account*>(found);
  const QDate day = asOf_.value_or(source_->today());
  const std::optional<Decimal> bills = source_->billsBefore(row.id, day);
  if (!bills.has_value()) return notCalculableFault();
  return FunctionValue{monthlyInterest(source_->balanceOf(row.id) + *bills, row.apr)};
}

QDate recentDayOfMonth(QDate today, int dayOfMonth) {
  const QDate month = today.day() < dayOfMonth ? QDate(today.year(), today.month(), 1).addMonths(-1)
                                               : QDate(today.year(), today.month(), 1);
  return QDate(month.year(), month.month(), std::min(dayOfMonth, month.daysInMonth()));
}

Decimal monthlyInterest(const Decimal& balance, const Decimal& apr) {
  return ((balance.abs() * apr) / Decimal(1200)).truncated(kInterestQuotientPlaces).rounded(2);
}

LazyAmountFunctions::LazyAmountFunctions(Resolve resolve) : resolve_(std::move(resolve)) {}

FunctionAnswer LazyAmountFunctions::interest(const QString& account) {
  const std::shared_ptr<AmountFunctionResolver> real = resolve_ ? resolve_() : nullptr;
  if (!real) return notCalculableFault();
  return real->interest(account);
}

FunctionAnswer LazyAmountFunctions::balance(const QString& account, const std::optional<QString>& date,
                                            std::optional<int> day) {
  const std::shared_ptr<AmountFunctionResolver> real = resolve_ ? resolve_() : nullptr;
  if (!real) return notCalculableFault();
  return real->balance(account, date, day);
}

}  // namespace pv
