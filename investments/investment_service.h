// The one writer of trades: a trade row of investment_transactions and, when
// it moves cash, its cash entry in the trade's account, both in one worker
// transaction. A security priced in another currency than its account books
// the cash the caller says moved in the account's currency. Holds the open
// document's database and nothing else; its futures finish on the
// document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

#include "core/decimal.h"
#include "core/enums.h"
#include "investments/document_currencies.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// The currencies of one trade, read fresh for each call.
struct TradeCurrencyContext {
  std::optional<qint64> accountCurrencyId{};   // effective, canonical
  std::optional<qint64> baseCurrencyId{};      // canonical
  bool cross = false;
  SameCurrencyIds same{};
  std::optional<qint64> securityCurrencyId{};  // effective, canonical
};

struct TradeCashPlan {
  Decimal cashEffect{};  // signed, in the security's currency
  bool cross = false;
  // |cashEffect| in the account's currency at the latest stored rate,
  // rounded to cashDecimalPlaces; none without a usable rate.
  std::optional<Decimal> convertedCash{};
  // Present exactly when convertedCash was looked for.
  std::optional<int> cashDecimalPlaces{};
};

struct TradeFigures {
  Decimal count{};
  Decimal price{};
  Decimal commission{};
  Decimal dividend{};
  // The cash that moved in the account's currency, above zero; read only
  // for a cross-currency trade that moves cash.
  std::optional<Decimal> cashAmount{};
  // Such a trade without cashAmount books the unconverted amount.
  bool allowUnconverted = false;
};

class InvestmentService {
 public:
  explicit InvestmentService(AppDatabase& db) : db_(db) {}

  // The new trade row's id. ArgumentError on "cashAmount" for a
  // cross-currency trade without a cash amount above zero, or one that
  // rounds to nothing in the account's currency, before anything is
  // written. A failure of either insert leaves the document unchanged.
  [[nodiscard]] QFuture<qint64> addInvestmentTransaction(qint64 accountId, QDate date, qint64 investmentId,
                                                         QString label, InvestmentTransactionType type,
                                                         TradeFigures figures = {});
  // The same inside the caller's transaction.
  qint64 addInvestmentTransaction(TransactionContext& tx, qint64 accountId, QDate date, qint64 investmentId,
                                  const QString& label, InvestmentTransactionType type, const TradeFigures& figures);

  // The cash leg a trade would book; writes nothing, never fails for a
  // missing rate.
  [[nodiscard]] QFuture<TradeCashPlan> planCash(qint64 accountId, Decimal commission, Decimal count, Decimal dividend,
                                                qint64 investmentId, Decimal price, InvestmentTransactionType type);
  [[nodiscard]] TradeCashPlan planCash(TransactionContext& tx, qint64 accountId, const Decimal& commission,
                                       const Decimal& count, const Decimal& dividend, qint64 investmentId,
                                       const Decimal& price, InvestmentTransactionType type);

  // None when the account or the investment (deleted ones count) is missing.
  [[nodiscard]] std::optional<TradeCurrencyContext> currencyContext(TransactionContext& tx, qint64 investmentId,
                                                                    qint64 accountId);
  // The cash entry's comment; none for the kinds that move no cash.
  [[nodiscard]] static std::optional<QString> defaultComment(InvestmentTransactionType type, const Decimal& count,
                                                             const QString& label);

 private:
  AppDatabase& db_;
};

}  // namespace pv
