// The balances that the removal of archived transactions checks, behind the
// interfaces that the account register and the balance service fill: the
// register's running balance of one account over given rows with its
// incoming split transfers, and an account's balance at the start of a day.
// Amounts are exact decimals throughout.
#pragma once

#include <QDate>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Transaction;
struct TransactionSplit;

// The register of one account. Pure; any thread.
class AccountRegister {
 public:
  virtual ~AccountRegister();
  // For every split line that transfers into `accountId` from a transaction
  // of another account (found in `parents` by id), a synthetic transfer row:
  // id minus the line's id, the parent's account, date and stamp, the line's
  // amount and memo, `accountId` as the transfer account.
  [[nodiscard]] virtual std::vector<Transaction> incomingSplitTransfers(
      const std::vector<TransactionSplit>& splits, const std::map<qint64, Transaction>& parents,
      qint64 accountId) const = 0;
  // The running balance after each of the account's rows in register order
  // (date, then id), starting from `opening`; rows of other accounts are
  // not the account's and are passed over.
  [[nodiscard]] virtual std::vector<Decimal> runningBalances(const Decimal& opening, std::vector<Transaction> rows,
                                                             qint64 accountId) const = 0;
  // What one row adds to the account's running balance; none when it is
  // not one of the account's rows. The running balance over rows is then
  // the opening plus these, in any order. By default the running balance of
  // the row alone from zero.
  [[nodiscard]] virtual std::optional<Decimal> lineNet(const Transaction& row, qint64 accountId) const;
};

// An account's balance at the start of `day`: its initial balance run
// through the register with its live transactions and incoming split
// transfers dated before that day. Worker thread, inside the caller's
// transaction.
class OpeningBalances {
 public:
  virtual ~OpeningBalances();
  [[nodiscard]] virtual Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                      QDate day) const = 0;
  // The balance at the start of each day, in the order given; by default
  // one computeOpeningBalance per day.
  [[nodiscard]] virtual std::vector<Decimal> computeOpeningBalances(AppDatabase& db, TransactionContext& tx,
                                                                    qint64 accountId,
                                                                    const std::vector<QDate>& days) const;
  // The same for several accounts, by account; by default
  // computeOpeningBalances for one account after the other.
  [[nodiscard]] virtual std::map<qint64, std::vector<Decimal>> computeOpeningBalancesOf(
      AppDatabase& db, TransactionContext& tx, const std::set<qint64>& accountIds,
      const std::vector<QDate>& days) const;
};

struct LedgerBalances {
  std::shared_ptr<const AccountRegister> accountRegister;
  std::shared_ptr<const OpeningBalances> openingBalances;
};

// The account register of the ledger (database/access/register).
class LedgerRegister final : public AccountRegister {
 public:
  [[nodiscard]] std::vector<Transaction> incomingSplitTransfers(const std::vector<TransactionSplit>& splits,
                                                                const std::map<qint64, Transaction>& parents,
                                                                qint64 accountId) const override;
  [[nodiscard]] std::vector<Decimal> runningBalances(const Decimal& opening, std::vector<Transaction> rows,
                                                     qint64 accountId) const override;
  // The register's deposit minus withdrawal of the line.
  [[nodiscard]] std::optional<Decimal> lineNet(const Transaction& row, qint64 accountId) const override;
};

// computeOpeningBalance of the ledger (database/access/register).
class RegisterOpeningBalances final : public OpeningBalances {
 public:
  [[nodiscard]] Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                              QDate day) const override;
  // One read of the account for every day.
  [[nodiscard]] std::vector<Decimal> computeOpeningBalances(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                            const std::vector<QDate>& days) const override;
  // One read of the ledger for every account and day.
  [[nodiscard]] std::map<qint64, std::vector<Decimal>> computeOpeningBalancesOf(
      AppDatabase& db, TransactionContext& tx, const std::set<qint64>& accountIds,
      const std::vector<QDate>& days) const override;
};

// LedgerRegister and, until the balance service fills it, RegisterOpeningBalances over it.
[[nodiscard]] LedgerBalances interimLedgerBalances();

}  // namespace pv
