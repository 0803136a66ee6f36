// Which scheduled occurrences are due for a reminder, and the texts and
// names that go with one. Pure; callable from any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <set>
#include <vector>

namespace pv {

class LoftdeskDateFormat;
struct ScheduledTransaction;

// The schedule's id, ":" and its next date's local midnight as ISO text:
// "17:2024-05-01T00:00:00.000". One key names one occurrence.
[[nodiscard]] QString reminderKey(const ScheduledTransaction& schedule);

// The document's path ("default" without one), "::" and the portfolio's id:
// everything remembered about reminders is kept per namespace.
[[nodiscard]] QString reminderNamespace(const QString& documentPath, qint64 portfolioId);

// The schedules, in the given order, whose reminder window has opened on
// now's local date (the next date less the lead days; no upper bound) and
// whose key is not among the delivered ones. Lead days below 1 turn the
// reminder off; a schedule without a valid next date is never due.
[[nodiscard]] std::vector<ScheduledTransaction> dueReminders(const std::vector<ScheduledTransaction>& schedules,
                                                             const QDateTime& now,
                                                             const std::set<QString>& delivered);

// The keys of `keys` that are current reminder keys of `schedules`.
[[nodiscard]] std::set<QString> prunedNotifiedKeys(const std::vector<ScheduledTransaction>& schedules,
                                                   const std::set<QString>& keys);

// The notification id of one schedule in one namespace: the low 31 bits of
// a SHA-256 of both, the same on every run and machine.
[[nodiscard]] int reminderNotificationId(const QString& reminderNamespace, qint64 scheduleId);

// "Rent — due 05/01/2024." for the trimmed comment "Rent"; "Due 05/01/2024."
// without one; the date in the user's short form.
[[nodiscard]] QString reminderBody(const ScheduledTransaction& schedule, const LoftdeskDateFormat& format);

inline constexpr const char* kReminderTitle = "Upcoming scheduled transaction";

}  // namespace pv
