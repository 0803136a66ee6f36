// One reminder check: shows a notification for every occurrence due and not
// yet announced, and remembers what was shown. UI thread only; the future
// finishes there.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace pv {

class LoftdeskDateFormat;
class ReminderNotifier;
class ReminderPreferences;
struct ScheduledTransaction;

// The namespace's delivered keys; empty when missing or unreadable.
[[nodiscard]] std::set<QString> loadNotifiedKeys(const ReminderPreferences& preferences, const QString& space);
// The namespace's occurrences shown unconfirmed, key to day text
// (yyyy-MM-dd); empty when missing, unreadable, not a JSON object or
// holding a value that is not a text.
[[nodiscard]] std::map<QString, QString> loadUnconfirmedMarkers(const ReminderPreferences& preferences,
                                                                const QString& space);

// The due schedules (empty when the notifier's capability is not
// `available`: then nothing is shown and nothing is stored). Each is shown
// unless it was shown unconfirmed today; `delivered` is remembered, an
// unconfirmed one is marked for today and a failed one is tried again at
// the next check. When anything was due, both stores are reduced to the
// current keys of `schedules`; failed writes are dropped. Fails when a
// notifier's future fails; the stores are then left as they were.
[[nodiscard]] QFuture<std::vector<ScheduledTransaction>> runReminderCheck(
    const LoftdeskDateFormat& format, const QString& space, std::shared_ptr<ReminderNotifier> notifier,
    std::shared_ptr<ReminderPreferences> preferences, const QDateTime& now,
    std::vector<ScheduledTransaction> schedules);

}  // namespace pv
