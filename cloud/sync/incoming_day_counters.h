// The document doctor's counters of incoming dates: those read as this
// computer's day of a moment ("dates.ingestedNow") and those whose time zone
// their value did not tell ("dates.ingestedNotTold"). Worker thread only,
// inside the caller's transaction; a missing, unreadable or negative
// counter reads as 0.
#pragma once

#include <QtGlobal>

namespace pv {

class AppDatabase;
class TransactionContext;

[[nodiscard]] qint64 incomingNowKept(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] qint64 incomingDatesNotTold(AppDatabase& db, TransactionContext& tx);
// Nothing unless `count` is above 0.
void addIncomingNowKept(AppDatabase& db, TransactionContext& tx, qint64 count);
void addIncomingDatesNotTold(AppDatabase& db, TransactionContext& tx, qint64 count);
// Nothing unless `count` is above 0; the setting is deleted when nothing is
// left.
void subtractIncomingNowKept(AppDatabase& db, TransactionContext& tx, qint64 count);

}  // namespace pv
