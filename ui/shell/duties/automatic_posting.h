// The automatic posting of due schedules at the start of a shell, and the
// message of what was not posted. UI thread only.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace pv {

class AppDatabase;
class StateContainer;
struct ScheduleNotPosted;

// Runs the schedule catch-up over the open document's active portfolio,
// reports its anomalies and, while `shell` exists, queues on the window's
// message area how many were posted (4 s) and what was not (8 s).
// `container` must outlive `shell`.
void autoPostDueSchedules(QWidget* shell, StateContainer& container);

// Queues one message of a line per occurrence whose schedule is still a live
// schedule of `portfolioId`, for 8 s; nothing when no line is left.
void sayNotPosted(const QPointer<QWidget>& shell, StateContainer& container, const std::shared_ptr<AppDatabase>& db,
                  qint64 portfolioId, std::vector<ScheduleNotPosted> notPosted);

}  // namespace pv
