// Which schedules the catch-up holds back: those that the document doctor
// finds misimported by an older legacy import, until their type or frequency
// changes. The records are kept per schedule uid (schedule_hold_records.h):
// the doctor's slow check runs only for schedules without a record, and a
// schedule released once is never held again. Call on the UI thread; the
// futures finish there, from its event loop.
#pragma once

#include <QFuture>

#include <functional>
#include <set>
#include <vector>

namespace pv {

class AppDatabase;
struct ScheduledTransaction;

// The ids of the schedules that the doctor reports misimported.
using MarkedScheduleIds = std::function<QFuture<std::set<qint64>>()>;

// The doctor's misimported schedules of the document, from a doctor over
// `db` with no attachments folder and the marks "." and ",". Slow: it
// re-reads the stored legacy payload on a background worker. `db` must
// outlive the future.
[[nodiscard]] QFuture<std::set<qint64>> markedScheduleIds(AppDatabase& db);

// The ids of `schedules` that are held. Schedules without a record are asked
// of `marked` once, and only when there are any; a marked one gets a record
// when it has a uid. A record whose type or frequency differs from the
// schedule's is released. With `remember` the changed records are written
// back; without, nothing is written. A failure of `marked` or of a write
// fails the future. `db` must outlive it.
[[nodiscard]] QFuture<std::set<qint64>> heldScheduleIds(AppDatabase& db, std::vector<ScheduledTransaction> schedules,
                                                        MarkedScheduleIds marked, bool remember = true);

}  // namespace pv
