// Portfolios, the document's investments, their daily prices (one row per
// investment and day, keyed by a natural-key uid) and their trades. Every
// write is stamped. Each operation has a form over the caller's transaction
// and one that opens its own and returns a future; a write that reads rows
// first reads and writes in that one transaction.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <vector>

#include "core/decimal.h"
#include "database/engine/state_error.h"
#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Investment;
struct InvestmentPrice;
struct InvestmentPricesCompanion;
struct InvestmentTransaction;
struct InvestmentTransactionsCompanion;
struct InvestmentsCompanion;
struct Portfolio;

// No trade has the id asked for.
class InvestmentTransactionNotFound : public StateError {
 public:
  explicit InvestmentTransactionNotFound(qint64 tradeId);
};

// The new portfolio's id: the name, an empty comment, sort order 0.
qint64 addPortfolio(AppDatabase& db, TransactionContext& tx, const QString& name);
QFuture<qint64> addPortfolio(AppDatabase& db, QString name);
// The lowest-id portfolio, live or deleted; a new one named "Main" when
// there is none. Its insert is stamped like every synchronised row, so it
// is pushed even after a pull has moved the table's cursor past the clock.
qint64 ensureMainPortfolio(AppDatabase& db, TransactionContext& tx);
QFuture<qint64> ensureMainPortfolio(AppDatabase& db);
// Live portfolios by sort order, then name.
[[nodiscard]] Watch<std::vector<Portfolio>> watchPortfolios(AppDatabase& db);

qint64 addInvestment(AppDatabase& db, TransactionContext& tx, const InvestmentsCompanion& row);
QFuture<qint64> addInvestment(AppDatabase& db, InvestmentsCompanion row);
// The companion's present slots and the stamp; an unknown id changes nothing.
void updateInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId, const InvestmentsCompanion& changes);
QFuture<void> updateInvestment(AppDatabase& db, qint64 investmentId, InvestmentsCompanion changes);
// deleted_at only.
void deleteInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId);
QFuture<void> deleteInvestment(AppDatabase& db, qint64 investmentId);
void restoreInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId);
QFuture<void> restoreInvestment(AppDatabase& db, qint64 investmentId);
// Live investments by symbol.
[[nodiscard]] Watch<std::vector<Investment>> watchInvestments(AppDatabase& db);

// A price on its investment and day: the live row of that key, else the one
// deleted earliest (revived), else a new row with the key's uid when the
// companion carries none. ArgumentError without investment id or date.
void upsertInvestmentPrice(AppDatabase& db, TransactionContext& tx, const InvestmentPricesCompanion& price);
QFuture<void> upsertInvestmentPrice(AppDatabase& db, InvestmentPricesCompanion price);
// Live prices of every investment, latest day first.
[[nodiscard]] Watch<std::vector<InvestmentPrice>> watchAllInvestmentPrices(AppDatabase& db);

// The trade row exactly as passed, stamped; its cash entry is the caller's.
qint64 addInvestmentTransactionRaw(AppDatabase& db, TransactionContext& tx, const InvestmentTransactionsCompanion& row);
QFuture<qint64> addInvestmentTransactionRaw(AppDatabase& db, InvestmentTransactionsCompanion row);
// Soft-deletes the trade and its linked cash transaction together;
// InvestmentTransactionNotFound without such trade.
void deleteInvestmentTransaction(AppDatabase& db, TransactionContext& tx, qint64 tradeId);
QFuture<void> deleteInvestmentTransaction(AppDatabase& db, qint64 tradeId);
// Live trades of every investment by date.
[[nodiscard]] Watch<std::vector<InvestmentTransaction>> watchAllInvestmentTransactions(AppDatabase& db);

// Trade id to the absolute amount of its live cash transaction, for live
// trades that have one.
[[nodiscard]] std::map<qint64, Decimal> investmentCashAmounts(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::map<qint64, Decimal>> investmentCashAmounts(AppDatabase& db);
// The same, read again after every write of the trades or the transactions;
// writes during a read cause one more read after it.
[[nodiscard]] Watch<std::map<qint64, Decimal>> watchInvestmentCashAmounts(AppDatabase& db);

}  // namespace pv
