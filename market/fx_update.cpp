#include "market/fx_update.h"

#include <QCoreApplication>
#include <QStringList>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/world_currencies.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/exchange_rates_table.h"
#include "market/fx_log.h"

namespace pv {
namespace {

QString normalizedCode(const QString& code) { return code.trimmed().toUpper(); }

std::vector<Currency> currenciesById(AppDatabase& db, TransactionContext& tx) {
  Statement select = tx.connection().prepare(QStringLiteral(R"(SELECT * FROM "currencies" ORDER BY "id")"));
  std::vector<Currency> rows;
  while (select.step()) rows.push_back(db.currencies().map(select.row()));
  return rows;
}

}  // namespace

std::optional<FxUpdatePlan> planFxUpdate(AppDatabase& db, TransactionContext& tx) {
  std::optional<Currency> base = baseCurrencyRow(db, tx);
  if (!base) return std::nullopt;
  FxUpdatePlan plan{*base, {}, false};
  const QString baseCode = normalizedCode(base->code);
  std::set<QString> seen{baseCode};
  for (Currency& row : currenciesById(db, tx)) {
    const QString code = normalizedCode(row.code);
    if (!isIsoCurrencyCode(code)) {
      if (code != baseCode) plan.hasCustom = true;
      continue;
    }
    if (seen.insert(code).second) plan.currencies.push_back(std::move(row));
  }
  return plan;
}

QFuture<std::optional<FxUpdatePlan>> planFxUpdate(AppDatabase& db) {
  return db.transaction<std::optional<FxUpdatePlan>>([&db](TransactionContext& tx) { return planFxUpdate(db, tx); });
}

QFuture<DownloadedRatesWritten> writeDownloadedRates(AppDatabase& db, qint64 baseId,
                                                     std::map<QString, qint64> idByCode, QDate date,
                                                     std::vector<std::pair<QString, Decimal>> rates) {
  // One task on the worker; each rate commits in a transaction of its own.
  return db.run<DownloadedRatesWritten>([&db, baseId, idByCode = std::move(idByCode), date,
                                         rates = std::move(rates)](Connection& connection) {
    const ManualRateKeys typed = db.runInTransaction<ManualRateKeys>(
        connection, [&db](TransactionContext& tx) { return loadManualRateKeys(db, tx); });
    DownloadedRatesWritten written;
    for (const auto& entry : rates) {
      // A named value, not a structured binding: Clang 14 cannot capture those.
      const auto& rate = entry.second;
      const auto found = idByCode.find(entry.first);
      if (found == idByCode.end()) continue;
      const qint64 currencyId = found->second;
      if (isManualRate(typed, baseId, currencyId, date) || isManualRate(typed, currencyId, baseId, date)) {
        ++written.kept;
        continue;
      }
      db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
        upsertExchangeRate(db, tx, ExchangeRatesCompanion::insert(baseId, currencyId, date, rate));
      });
      ++written.updated;
    }
    return written;
  });
}

QFuture<FxUpdateOutcome> updateExchangeRates(AppDatabase& db, FxFetcher fetcher) {
  QObject* const app = QCoreApplication::instance();
  return continueOn(app, planFxUpdate(db), [&db, app, fetcher = std::move(fetcher)](
                                               const QFuture<std::optional<FxUpdatePlan>>& planned) {
    const std::optional<FxUpdatePlan> plan = planned.result();
    if (!plan) return QtFuture::makeReadyFuture(FxUpdateOutcome(FxNoBase{}));
    if (plan->currencies.empty()) {
      return QtFuture::makeReadyFuture(plan->hasCustom ? FxUpdateOutcome(FxOnlyCustom{})
                                                       : FxUpdateOutcome(FxNothingToConvert{plan->base.code}));
    }
    QStringList codes;
    for (const Currency& row : plan->currencies) codes << normalizedCode(row.code);
    QFuture<std::optional<FrankfurterResult>> fetched;
    try {
      fetched = fetcher(normalizedCode(plan->base.code), codes);
    } catch (...) {
      fetched = QtFuture::makeExceptionalFuture<std::optional<FrankfurterResult>>(std::current_exception());
    }
    return continueOn(app, std::move(fetched), [&db, app, plan = *plan](
                                                   const QFuture<std::optional<FrankfurterResult>>& answered) {
      if (const std::exception_ptr failure = failureOf(answered)) {
        qCWarning(lcFx).noquote() << "[Q-1372] exchange-rate download failed: " + errorText(failure);
        return QtFuture::makeReadyFuture(FxUpdateOutcome(FxFetchFailed{}));
      }
      if (!holdsValue(answered) || !answered.result()) {
        return QtFuture::makeReadyFuture(FxUpdateOutcome(FxFetchFailed{}));
      }
      const FrankfurterResult result = answered.result().value();
      std::map<QString, qint64> idByCode;
      for (const Currency& row : plan.currencies) idByCode.emplace(normalizedCode(row.code), row.id);
      std::vector<std::pair<QString, Decimal>> pairs;
      FxUpdated updated{0, 0, static_cast<int>(plan.currencies.size()), result.date, {}};
      for (const FetchedRate& rate : result.rates) {
        pairs.emplace_back(rate.code, rate.rate);
        updated.answered.insert(normalizedCode(rate.code));
      }
      return thenOn(app, writeDownloadedRates(db, plan.base.id, std::move(idByCode), result.date, std::move(pairs)),
                    [updated](const DownloadedRatesWritten& written) mutable {
                      updated.updated = written.updated;
                      updated.kept = written.kept;
                      return FxUpdateOutcome(std::move(updated));
                    });
    });
  });
}

}  // namespace pv
