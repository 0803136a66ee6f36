// The currency settings' rules and writes: the base currency picked, the
// custom currency form's checks and its add, and which rates and currencies
// the rates panel marks. Pure functions callable from any thread; the
// futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

namespace pv {

class AppDatabase;
struct Currency;

// The currency of a standard code (trimmed, upper-cased), added from the
// world table when the document has none; the base currency picker offers
// only such codes. Database faults fail the future.
[[nodiscard]] QFuture<qint64> currencyForBase(AppDatabase& db, QString code);

// What the custom currency form refuses, in the user's words: the code (as
// trimmed and upper-cased, against the codes of `currencies`) and a blank
// name. Both none when it may be added.
struct CustomCurrencyChecks {
  std::optional<QString> code{};
  std::optional<QString> name{};

  [[nodiscard]] bool passed() const { return !code && !name; }
};
[[nodiscard]] CustomCurrencyChecks checkCustomCurrency(const QString& code, const QString& name,
                                                       const std::vector<Currency>& currencies);

// Adds the custom currency in one transaction: its id, or the words of why
// it was refused or could not be added (nothing written then).
struct CustomCurrencyAdded {
  qint64 id = 0;
  std::optional<QString> refused{};
};
[[nodiscard]] QFuture<CustomCurrencyAdded> addCustomCurrency(AppDatabase& db, QString code, int decimalPlaces,
                                                             QString name, QString symbol);

// Not an ISO currency code: the panel marks it "Custom".
[[nodiscard]] bool isCustomCurrency(const QString& code);

// Whether the rate of that pair and day was typed by hand, by the stored
// keys (manualRateKeysProvider).
[[nodiscard]] bool isTypedRate(const std::set<QString>& manualKeys, qint64 fromCurrencyId, qint64 toCurrencyId,
                               QDate day);

}  // namespace pv
