// One update of the document's exchange rates: the plan of what to ask
// for, the download through a fetcher, and the write of the answers as
// today's rates from the base currency, keeping every rate typed by hand for
// that pair and day. The futures finish on the application's thread; the
// reads and writes run on the document's database worker.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "database/tables/currencies_table.h"
#include "market/fx_fetch.h"

namespace pv {

class AppDatabase;
class TransactionContext;

struct FxUpdatePlan {
  Currency base;
  // At most one row per code, in ascending id order; never the base's code.
  std::vector<Currency> currencies;
  // Some currency other than the base has a code that is not ISO.
  bool hasCustom = false;
};

struct FxUpdated {
  int updated = 0;
  int kept = 0;
  int asked = 0;
  QDate date;
  std::set<QString> answered;  // upper case
  friend bool operator==(const FxUpdated&, const FxUpdated&) = default;
};
struct FxFetchFailed {
  friend bool operator==(FxFetchFailed, FxFetchFailed) = default;
};
struct FxNothingToConvert {
  QString baseCode;  // as stored
  friend bool operator==(const FxNothingToConvert&, const FxNothingToConvert&) = default;
};
struct FxOnlyCustom {
  friend bool operator==(FxOnlyCustom, FxOnlyCustom) = default;
};
struct FxNoBase {
  friend bool operator==(FxNoBase, FxNoBase) = default;
};
using FxUpdateOutcome = std::variant<FxUpdated, FxFetchFailed, FxNothingToConvert, FxOnlyCustom, FxNoBase>;

struct DownloadedRatesWritten {
  int kept = 0;
  int updated = 0;
  friend bool operator==(const DownloadedRatesWritten&, const DownloadedRatesWritten&) = default;
};

// None when the document has no base currency.
[[nodiscard]] std::optional<FxUpdatePlan> planFxUpdate(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::optional<FxUpdatePlan>> planFxUpdate(AppDatabase& db);

// Each known code's rate from the base on `date`'s day, one transaction per
// rate; codes not in `idByCode` (looked up as given) are skipped, and a rate
// typed by hand for that pair and day in either direction is kept. The typed
// keys are read once: a malformed stored set fails the whole write, as does
// any database error (rates written before it stay written).
[[nodiscard]] QFuture<DownloadedRatesWritten> writeDownloadedRates(AppDatabase& db, qint64 baseId,
                                                                   std::map<QString, qint64> idByCode, QDate date,
                                                                   std::vector<std::pair<QString, Decimal>> rates);

// Plans, fetches and writes. Every failure of the fetch is FxFetchFailed
// (logged); only a failure of the write fails the future. `fetcher` runs on
// the application's thread.
[[nodiscard]] QFuture<FxUpdateOutcome> updateExchangeRates(AppDatabase& db, FxFetcher fetcher);

}  // namespace pv
