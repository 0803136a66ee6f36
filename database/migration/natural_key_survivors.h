// The open-time step that leaves at most one live row per natural key in the
// four natural-key tables, so the natural-key uid rewrite meets no live
// duplicate: an investment's price per calendar day, a category's budget
// per month, a currency pair's rate per calendar day, an account's
// reconciliation per calendar day and ending balance. Keys use the parents'
// row ids. The row with the latest edit time survives (then the highest
// id); the others are soft-deleted with an edit stamp, so the deletions
// travel to other devices.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>

namespace pv {

class AppDatabase;
class TransactionContext;

struct NaturalKeySurvivors {};

// Runs in one transaction (the context form joins the caller's, worker
// thread only). Does nothing unless the dates correction of this open ended
// clean, since the keys are read from the rows' calendar days. Any failure
// rolls the whole step back and reaches the caller.
[[nodiscard]] QFuture<NaturalKeySurvivors> keepOneSurvivorPerNaturalKeyOf(AppDatabase& database);
NaturalKeySurvivors keepOneSurvivorPerNaturalKeyOf(AppDatabase& database, TransactionContext& tx);

}  // namespace pv
