#include "database/access/money/currencies_and_rates.h"

#include <QRegularExpression>

#include <utility>

#include "core/world_currencies.h"
#include "database/access/money/base_currency_choice.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"

namespace pv {
namespace {

std::optional<Currency> currencyWhere(AppDatabase& db, TransactionContext& tx, const char* where,
                                      std::vector<SqlValue> arguments = {}) {
  Statement select = tx.connection().prepare(QStringLiteral(R"(SELECT * FROM "currencies" WHERE %1 ORDER BY "id" LIMIT 1)")
                                                 .arg(QLatin1String(where)));
  select.bindAll(arguments);
  if (!select.step()) return std::nullopt;
  return db.currencies().map(select.row());
}

// The currency whose code is exactly `code`, lowest id first.
std::optional<qint64> lowestCurrencyWithCode(AppDatabase& db, TransactionContext& tx, const QString& code) {
  const std::optional<Currency> found = currencyWhere(db, tx, R"("code" = ?)", {SqlValue(code)});
  if (!found.has_value()) return std::nullopt;
  return found->id;
}

QString normalizedCode(const QString& code) { return code.trimmed().toUpper(); }

}  // namespace

QString toString(CustomCurrencyProblem problem) {
  static constexpr const char* kNames[] = {"shape", "standard", "iso", "taken", "nameRequired"};
  return QStringLiteral("CustomCurrencyProblem.") + QLatin1String(kNames[static_cast<int>(problem)]);
}

CustomCurrencyException::CustomCurrencyException(CustomCurrencyProblem problem, QString code)
    : ArgumentError("code", customCurrencyProblemWords(problem, code).toStdString()),
      problem_(problem),
      code_(std::move(code)),
      message_(rule()) {}

std::optional<CustomCurrencyProblem> customCurrencyCodeProblemKind(const QString& code,
                                                                  const std::set<QString>& takenCodes) {
  // \z, not $: a trailing line break is not part of a code.
  static const QRegularExpression kShape(QStringLiteral(R"(\A[A-Z]{2,5}\z)"));
  if (!kShape.match(code).hasMatch()) return CustomCurrencyProblem::shape;
  if (worldCurrencyByCode(code) != nullptr) return CustomCurrencyProblem::standard;
  if (isIsoCurrencyCode(code)) return CustomCurrencyProblem::iso;
  if (takenCodes.contains(code)) return CustomCurrencyProblem::taken;
  return std::nullopt;
}

QString customCurrencyProblemWords(CustomCurrencyProblem problem, const QString& code) {
  switch (problem) {
    case CustomCurrencyProblem::shape:
      return QStringLiteral("Use 2 to 5 capital letters.");
    case CustomCurrencyProblem::standard:
      return code + QStringLiteral(" is a standard currency. Choose it from the currency list instead.");
    case CustomCurrencyProblem::iso:
      return code + QStringLiteral(" is an ISO currency code. Choose another code.");
    case CustomCurrencyProblem::taken:
      return QStringLiteral("This document already has a currency ") + code + QLatin1Char('.');
    case CustomCurrencyProblem::nameRequired:
      return QStringLiteral("Enter a name.");
  }
  return {};
}

bool isCustomCurrencyCode(const QString& code) { return !isIsoCurrencyCode(code); }

std::optional<Currency> baseCurrencyRow(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> stored = db.getSetting(tx, QString(settingKeys::kDefaultCurrencyId));
  bool isInteger = false;
  const qint64 id = stored.has_value() ? stored->toLongLong(&isInteger) : 0;
  if (isInteger) {
    if (std::optional<Currency> chosen = currencyWhere(db, tx, R"("id" = ?)", {SqlValue(id)})) return chosen;
  }
  return firstCurrency(db, tx);
}

QFuture<std::optional<Currency>> baseCurrencyRow(AppDatabase& db) {
  return db.transaction<std::optional<Currency>>([&db](TransactionContext& tx) { return baseCurrencyRow(db, tx); });
}

std::optional<Currency> firstCurrency(AppDatabase& db, TransactionContext& tx) { return currencyWhere(db, tx, "1"); }

QFuture<std::optional<Currency>> firstCurrency(AppDatabase& db) {
  return db.transaction<std::optional<Currency>>([&db](TransactionContext& tx) { return firstCurrency(db, tx); });
}

std::optional<qint64> usdCurrencyId(AppDatabase& db, TransactionContext& tx) {
  return lowestCurrencyWithCode(db, tx, QStringLiteral("USD"));
}

QFuture<std::optional<qint64>> usdCurrencyId(AppDatabase& db) {
  return db.transaction<std::optional<qint64>>([&db](TransactionContext& tx) { return usdCurrencyId(db, tx); });
}

std::optional<qint64> lowestCurrencyIdWithCode(AppDatabase& db, TransactionContext& tx, const QString& code) {
  return lowestCurrencyWithCode(db, tx, normalizedCode(code));
}

QFuture<std::optional<qint64>> lowestCurrencyIdWithCode(AppDatabase& db, QString code) {
  return db.transaction<std::optional<qint64>>(
      [&db, code = std::move(code)](TransactionContext& tx) { return lowestCurrencyIdWithCode(db, tx, code); });
}

qint64 findOrCreateCurrency(AppDatabase& db, TransactionContext& tx, const QString& code) {
  return tx.transaction([&](TransactionContext& inner) {
    const QString normalized = normalizedCode(code);
    if (const std::optional<qint64> existing = lowestCurrencyWithCode(db, inner, normalized)) return *existing;
    const WorldCurrency* world = worldCurrencyByCode(normalized);
    if (world == nullptr) throw ArgumentValueError("code", "not a known currency", code.toStdString());
    return addCurrencyRow(db, inner, world->code, world->minorUnitDigits, world->name, world->symbol);
  });
}

QFuture<qint64> findOrCreateCurrency(AppDatabase& db, QString code) {
  return db.transaction<qint64>(
      [&db, code = std::move(code)](TransactionContext& tx) { return findOrCreateCurrency(db, tx, code); });
}

qint64 createCustomCurrency(AppDatabase& db, TransactionContext& tx, const QString& code, int decimalPlaces,
                            const QString& name, const QString& symbol) {
  return tx.transaction([&](TransactionContext& inner) {
    const QString normalized = normalizedCode(code);
    std::set<QString> taken;
    Statement codes = inner.connection().prepare(R"(SELECT "code" FROM "currencies")");
    while (codes.step()) taken.insert(codes.row().text(0));
    if (const std::optional<CustomCurrencyProblem> problem = customCurrencyCodeProblemKind(normalized, taken)) {
      throw CustomCurrencyException(*problem, normalized);
    }
    if (name.trimmed().isEmpty()) throw CustomCurrencyException(CustomCurrencyProblem::nameRequired, normalized);
    if (decimalPlaces < 0 || decimalPlaces > 4) {
      throw ArgumentValueError("decimalPlaces", "must be 0 to 4", std::to_string(decimalPlaces));
    }
    return addCurrencyRow(db, inner, normalized, decimalPlaces, name.trimmed(), symbol.trimmed());
  });
}

QFuture<qint64> createCustomCurrency(AppDatabase& db, QString code, int decimalPlaces, QString name, QString symbol) {
  return db.transaction<qint64>([&db, code = std::move(code), decimalPlaces, name = std::move(name),
                                 symbol = std::move(symbol)](TransactionContext& tx) {
    return createCustomCurrency(db, tx, code, decimalPlaces, name, symbol);
  });
}

Watch<std::vector<Currency>> watchCurrencies(AppDatabase& db) {
  return rowsWatch<Currency>(db, {QStringLiteral("currencies")},
                             QStringLiteral(R"(SELECT * FROM "currencies" ORDER BY "code")"), {},
                             [](AppDatabase& d) -> const CurrenciesTable& { return d.currencies(); });
}

void upsertExchangeRate(AppDatabase& db, TransactionContext& tx, const ExchangeRatesCompanion& rate) {
  if (!rate.fromCurrencyId.present()) throw ArgumentError("fromCurrencyId", "is required");
  if (!rate.toCurrencyId.present()) throw ArgumentError("toCurrencyId", "is required");
  if (!rate.date.present()) throw ArgumentError("date", "is required");
  tx.transaction([&](TransactionContext& inner) {
    const qint64 from = rate.fromCurrencyId.value();
    const qint64 to = rate.toCurrencyId.value();
    const QDate day = rate.date.value();
    Statement select = inner.connection().prepare(
        R"(SELECT "id" FROM "exchange_rates" WHERE "from_currency_id" = ? AND "to_currency_id" = ? AND "date" = ? )"
        R"(ORDER BY "deleted_at" IS NOT NULL, "id" DESC LIMIT 1)");
    select.bind(1, from).bind(2, to).bind(3, CalendarDayConverter::bound(day));
    const std::optional<qint64> existing = select.step() ? std::optional<qint64>(select.row().integer(0)) : std::nullopt;
    writeKeyedRow(db, inner, db.exchangeRates(), existing, rate,
                  [&] { return rateUidForInsert(db, inner, from, to, day); });
  });
}

QFuture<void> upsertExchangeRate(AppDatabase& db, ExchangeRatesCompanion rate) {
  return db.transaction<void>(
      [&db, rate = std::move(rate)](TransactionContext& tx) { upsertExchangeRate(db, tx, rate); });
}

void deleteExchangeRate(AppDatabase& db, TransactionContext& tx, qint64 rateId) {
  const qint64 ids[] = {rateId};
  softDeleteLiveRowsStamped(db, tx, db.exchangeRates(), ids);
}

QFuture<void> deleteExchangeRate(AppDatabase& db, qint64 rateId) {
  return db.transaction<void>([&db, rateId](TransactionContext& tx) { deleteExchangeRate(db, tx, rateId); });
}

Watch<ExchangeRateRows> watchExchangeRates(AppDatabase& db) {
  return sharedRowsWatch<ExchangeRate>(
      db, {QStringLiteral("exchange_rates")},
      QStringLiteral(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL ORDER BY "id")"), {},
      [](AppDatabase& d) -> const ExchangeRatesTable& { return d.exchangeRates(); });
}

bool liveRateExists(AppDatabase& /*db*/, TransactionContext& tx, qint64 fromCurrencyId, qint64 toCurrencyId) {
  Statement select = tx.connection().prepare(
      R"(SELECT 1 FROM "exchange_rates" WHERE "from_currency_id" = ? AND "to_currency_id" = ? AND "deleted_at" IS NULL LIMIT 1)");
  const SqlValue pair[] = {SqlValue(fromCurrencyId), SqlValue(toCurrencyId)};
  select.bindAll(pair);
  return select.step();
}

}  // namespace pv
