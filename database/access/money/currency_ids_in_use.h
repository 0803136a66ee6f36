// The ids of the currencies a document uses: those of the accounts and the
// investments and every row of the currency list. Its watch's results
// arrive on the UI thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>

#include "database/engine/watch.h"

namespace pv {

class AppDatabase;

// The ids in a comma-separated list as GROUP_CONCAT gives them, in any
// order; the empty set for none. Parts that are not integers are skipped.
[[nodiscard]] std::set<qint64> currencyIdsOfList(const std::optional<QString>& list);

// Loaded when subscribed and again after every write of the accounts, the
// investments or the currencies. Compared as sets: the order in which
// SQLite concatenates the ids is unspecified, so the same ids in another
// order are no change.
[[nodiscard]] Watch<std::set<qint64>> watchCurrencyIdsInUse(AppDatabase& db);

}  // namespace pv
