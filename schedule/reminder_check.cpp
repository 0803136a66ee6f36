#include "schedule/reminder_check.h"

#include <QPromise>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/json_text.h"
#include "core/natural_key_uid.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/reminder_due.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_preferences.h"

namespace pv {
namespace {

QString notifiedKeysPrefsKey(const QString& space) { return QString::fromLatin1(kReminderNotifiedKeysPrefix) + space; }

QString unconfirmedMarkersPrefsKey(const QString& space) {
  return QString::fromLatin1(kReminderUnconfirmedShownPrefix) + space;
}

void saveNotifiedKeys(ReminderPreferences& preferences, const QString& space, const std::set<QString>& keys) {
  try {
    preferences.setTextList(notifiedKeysPrefsKey(space), QStringList(keys.begin(), keys.end()));
  } catch (...) {
    // Dropped: the occurrence is shown again at a later check.
  }
}

void saveUnconfirmedMarkers(ReminderPreferences& preferences, const QString& space,
                            const std::map<QString, QString>& markers) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, day] : markers) object[key.toStdString()] = day.toStdString();
  try {
    preferences.setText(unconfirmedMarkersPrefsKey(space), QString::fromStdString(dumpJson(object)));
  } catch (...) {
    // Dropped as above.
  }
}

using DueList = std::vector<ScheduledTransaction>;

// One check in flight: the due occurrences are shown one after another.
struct CheckRun {
  QPromise<DueList> promise;
  LoftdeskDateFormat format;
  QString space;
  std::shared_ptr<ReminderNotifier> notifier;
  std::shared_ptr<ReminderPreferences> preferences;
  QDateTime now;
  DueList schedules;
  DueList due;
  std::set<QString> delivered;
  std::map<QString, QString> markers;
  QString today;
  std::size_t next = 0;

  void fail(std::exception_ptr error) {
    promise.setException(std::move(error));
    promise.finish();
  }
  void cancel() {
    promise.future().cancel();
    promise.finish();
  }
  void give(DueList result) {
    promise.addResult(std::move(result));
    promise.finish();
  }
};

// Whether `ended` holds a value; otherwise the run is failed or cancelled.
template <class T>
bool carriesOn(CheckRun& run, const QFuture<T>& ended) {
  if (std::exception_ptr error = failureOf(ended)) {
    run.fail(std::move(error));
    return false;
  }
  if (!holdsValue(ended)) {
    run.cancel();
    return false;
  }
  return true;
}

// Runs one step; a throw fails the run.
template <class Step>
void guardedStep(const std::shared_ptr<CheckRun>& run, Step step) {
  try {
    step();
  } catch (...) {
    run->fail(std::current_exception());
  }
}

void finishCheck(const std::shared_ptr<CheckRun>& run) {
  if (!run->due.empty()) {
    saveNotifiedKeys(*run->preferences, run->space, prunedNotifiedKeys(run->schedules, run->delivered));
    std::set<QString> current;
    for (const ScheduledTransaction& schedule : run->schedules) current.insert(reminderKey(schedule));
    std::map<QString, QString> kept;
    for (const auto& [key, day] : run->markers) {
      if (current.contains(key)) kept.emplace(key, day);
    }
    saveUnconfirmedMarkers(*run->preferences, run->space, kept);
  }
  run->give(run->due);
}

void showNext(const std::shared_ptr<CheckRun>& run) {
  while (run->next < run->due.size()) {
    const ScheduledTransaction& schedule = run->due[run->next];
    const QString key = reminderKey(schedule);
    if (const auto marker = run->markers.find(key); marker != run->markers.end() && marker->second == run->today) {
      ++run->next;  // shown earlier today
      continue;
    }
    const QFuture<ReminderShowResult> shown =
        run->notifier->show(reminderBody(schedule, run->format), reminderNotificationId(run->space, schedule.id),
                            QString::fromLatin1(kReminderTitle));
    whenFinished(shown, [run, key](const QFuture<ReminderShowResult>& ended) {
      if (!carriesOn(*run, ended)) return;
      switch (ended.result()) {
        case ReminderShowResult::delivered: run->delivered.insert(key); break;
        case ReminderShowResult::unconfirmed: run->markers.insert_or_assign(key, run->today); break;
        case ReminderShowResult::failed: break;  // tried again at the next check
      }
      ++run->next;
      guardedStep(run, [&run] { showNext(run); });
    });
    return;
  }
  finishCheck(run);
}

}  // namespace

std::set<QString> loadNotifiedKeys(const ReminderPreferences& preferences, const QString& space) {
  try {
    const std::optional<QStringList> stored = preferences.textList(notifiedKeysPrefsKey(space));
    if (!stored.has_value()) return {};
    return std::set<QString>(stored->begin(), stored->end());
  } catch (...) {
    return {};
  }
}

std::map<QString, QString> loadUnconfirmedMarkers(const ReminderPreferences& preferences, const QString& space) {
  std::optional<QString> stored;
  try {
    stored = preferences.text(unconfirmedMarkersPrefsKey(space));
  } catch (...) {
    return {};
  }
  if (!stored.has_value()) return {};
  const nlohmann::json parsed = parseJson(stored->toStdString());
  if (!parsed.is_object()) return {};
  std::map<QString, QString> markers;
  for (const auto& [key, day] : parsed.items()) {
    if (!day.is_string()) return {};
    markers.emplace(QString::fromStdString(key), QString::fromStdString(day.get<std::string>()));
  }
  return markers;
}

QFuture<std::vector<ScheduledTransaction>> runReminderCheck(const LoftdeskDateFormat& format, const QString& space,
                                                            std::shared_ptr<ReminderNotifier> notifier,
                                                            std::shared_ptr<ReminderPreferences> preferences,
                                                            const QDateTime& now,
                                                            std::vector<ScheduledTransaction> schedules) {
  auto run = std::make_shared<CheckRun>();
  run->promise.start();
  QFuture<DueList> result = run->promise.future();
  run->format = format;
  run->space = space;
  run->notifier = std::move(notifier);
  run->preferences = std::move(preferences);
  run->now = now;
  run->schedules = std::move(schedules);
  QFuture<ReminderNotificationCapability> capability;
  try {
    capability = run->notifier->checkAvailability();
  } catch (...) {
    run->fail(std::current_exception());
    return result;
  }
  whenFinished(capability, [run](const QFuture<ReminderNotificationCapability>& ended) {
    if (!carriesOn(*run, ended)) return;
    if (ended.result() != ReminderNotificationCapability::available) {
      run->give({});
      return;
    }
    guardedStep(run, [&run] {
      run->delivered = loadNotifiedKeys(*run->preferences, run->space);
      run->due = dueReminders(run->schedules, run->now, run->delivered);
      run->markers = loadUnconfirmedMarkers(*run->preferences, run->space);
      run->today = naturalKeyDay(run->now.toLocalTime().date());
      showNext(run);
    });
  });
  return result;
}

}  // namespace pv
