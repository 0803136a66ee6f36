// The document's currencies (standard ones from the world table, custom ones
// with a code of the user's own) and the exchange rates between them, one
// row per pair and day. Currency rows are not synchronised and are written
// plainly; rate writes are stamped, and a rate is written on the row of its
// pair and day, live or deleted, before a new one is made. Each operation
// has a form over the caller's transaction and one that opens its own and
// returns a future; a read followed by a write runs in that one transaction.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/error.h"
#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Currency;
struct ExchangeRate;
struct ExchangeRatesCompanion;

// Why a custom currency code is refused, in the order they are checked.
enum class CustomCurrencyProblem { shape, standard, iso, taken, nameRequired };
// "CustomCurrencyProblem.shape".
[[nodiscard]] QString toString(CustomCurrencyProblem problem);

// A custom currency refused, on "code" (the code as normalised). The
// message is the problem's words in English.
class CustomCurrencyException : public ArgumentError {
 public:
  CustomCurrencyException(CustomCurrencyProblem problem, QString code);
  [[nodiscard]] CustomCurrencyProblem problem() const noexcept { return problem_; }
  [[nodiscard]] const QString& code() const noexcept { return code_; }
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

 private:
  CustomCurrencyProblem problem_;
  QString code_;
  std::string message_;
};

// The first problem of `code` as passed (callers trim and upper-case it):
// not 2 to 5 capital letters, in the world table, another ISO code, or one
// of `takenCodes`. None when it may be used.
[[nodiscard]] std::optional<CustomCurrencyProblem> customCurrencyCodeProblemKind(const QString& code,
                                                                                const std::set<QString>& takenCodes);
// The user's words for a problem with `code`.
[[nodiscard]] QString customCurrencyProblemWords(CustomCurrencyProblem problem, const QString& code);
// Not an ISO currency code.
[[nodiscard]] bool isCustomCurrencyCode(const QString& code);

// The currency named by "document.defaultCurrencyId" when it is an integer
// and the row exists, else firstCurrency.
[[nodiscard]] std::optional<Currency> baseCurrencyRow(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::optional<Currency>> baseCurrencyRow(AppDatabase& db);
// The lowest id.
[[nodiscard]] std::optional<Currency> firstCurrency(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::optional<Currency>> firstCurrency(AppDatabase& db);
// The lowest id coded exactly "USD".
[[nodiscard]] std::optional<qint64> usdCurrencyId(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::optional<qint64>> usdCurrencyId(AppDatabase& db);
// The lowest id whose stored code equals `code` trimmed and upper-cased.
[[nodiscard]] std::optional<qint64> lowestCurrencyIdWithCode(AppDatabase& db, TransactionContext& tx,
                                                             const QString& code);
[[nodiscard]] QFuture<std::optional<qint64>> lowestCurrencyIdWithCode(AppDatabase& db, QString code);

// The currency of a standard code (trimmed, upper-cased), added from the
// world table when the document has none. ArgumentValueError on "code"
// ("not a known currency") for a code outside the table.
qint64 findOrCreateCurrency(AppDatabase& db, TransactionContext& tx, const QString& code);
QFuture<qint64> findOrCreateCurrency(AppDatabase& db, QString code);

// A new custom currency: the code trimmed and upper-cased, the name and
// symbol trimmed. CustomCurrencyException for the code (checked first) or a
// blank name; ArgumentValueError on "decimalPlaces" ("must be 0 to 4").
qint64 createCustomCurrency(AppDatabase& db, TransactionContext& tx, const QString& code, int decimalPlaces,
                            const QString& name, const QString& symbol);
QFuture<qint64> createCustomCurrency(AppDatabase& db, QString code, int decimalPlaces, QString name, QString symbol);

// Every currency by code.
[[nodiscard]] Watch<std::vector<Currency>> watchCurrencies(AppDatabase& db);

// A rate on its pair and day: the live row of that key, else the deleted one
// of highest id (revived), else a new row with the key's uid when the
// companion carries none. ArgumentError without from id, to id or date.
void upsertExchangeRate(AppDatabase& db, TransactionContext& tx, const ExchangeRatesCompanion& rate);
QFuture<void> upsertExchangeRate(AppDatabase& db, ExchangeRatesCompanion rate);
// Soft-deletes the rate when it is live.
void deleteExchangeRate(AppDatabase& db, TransactionContext& tx, qint64 rateId);
QFuture<void> deleteExchangeRate(AppDatabase& db, qint64 rateId);
// The live rates in id order, again after every write of the rates; one
// shared list, never null.
using ExchangeRateRows = std::shared_ptr<const std::vector<ExchangeRate>>;
[[nodiscard]] Watch<ExchangeRateRows> watchExchangeRates(AppDatabase& db);
// Whether a live rate of any day runs from one currency to the other.
[[nodiscard]] bool liveRateExists(AppDatabase& db, TransactionContext& tx, qint64 fromCurrencyId,
                                  qint64 toCurrencyId);

}  // namespace pv
