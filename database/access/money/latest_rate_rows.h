// The few live exchange-rate rows that the latest rates are chosen from, so
// that a document of hundreds of thousands of rates maps only those: for
// each directed pair its first row and its newest one (the lowest id of its
// latest day), and every row whose key is in the typed set, in id order,
// with that set as read in the same fetch. latestFxRates over them, with no
// same-currency map, gives what it gives over every live row: the same
// winners, first met in the same order. Worker thread only, but for the
// watch, whose results arrive on the UI thread.
#pragma once

#include <memory>
#include <vector>

#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class Connection;
struct ExchangeRate;

struct LatestRateRows {
  LatestRateRows();  // no rows, no keys

  // Never null.
  ExchangeRateRows rows;
  // A malformed stored set reads as the empty set.
  ManualRateKeys manualKeys{};

  friend bool operator==(const LatestRateRows& a, const LatestRateRows& b);
};

[[nodiscard]] LatestRateRows latestRateRows(AppDatabase& db, Connection& connection);
// Loaded when subscribed and again after every write of the rates or the
// settings (where the typed keys are kept); an equal result is not delivered.
[[nodiscard]] Watch<LatestRateRows> watchLatestRateRows(AppDatabase& db);

}  // namespace pv
