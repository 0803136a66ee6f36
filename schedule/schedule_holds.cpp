#include "schedule/schedule_holds.h"

#include <QPromise>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/future_watch.h"
#include "database/access/schedules/schedule_hold_records.h"
#include "database/access/transactions/attachments.h"
#include "database/tables/scheduled_transactions_table.h"
#include "documents/doctor/doctor_service.h"

namespace pv {
namespace {

// The doctor's check of misimported schedules reads no attachments.
class NoAttachmentFolder final : public AttachmentService {
 public:
  [[nodiscard]] QString directory() const override { return {}; }
  [[nodiscard]] QFuture<QString> copyIn(const QString&) override {
    return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(std::logic_error("no attachment folder")));
  }
};

std::optional<QString> uidOf(const ScheduledTransaction& schedule) {
  if (!schedule.uid.has_value() || schedule.uid->isEmpty()) return std::nullopt;
  return schedule.uid;
}

// What the records alone decide.
struct RecordReading {
  std::set<qint64> held;
  std::vector<const ScheduledTransaction*> unrecorded;
  bool changed = false;
};

RecordReading readRecords(ScheduleHolds& holds, const std::vector<ScheduledTransaction>& schedules) {
  RecordReading reading;
  for (const ScheduledTransaction& schedule : schedules) {
    const std::optional<QString> uid = uidOf(schedule);
    const auto record = uid.has_value() ? holds.find(*uid) : holds.end();
    if (record == holds.end()) {
      reading.unrecorded.push_back(&schedule);
    } else if (record->second.released) {
      continue;
    } else if (record->second.type == schedule.type && record->second.frequencyCode == schedule.frequencyCode) {
      reading.held.insert(schedule.id);
    } else {
      record->second = ScheduleHold{schedule.type, schedule.frequencyCode, true};
      reading.changed = true;
    }
  }
  return reading;
}

struct Deciding {
  AppDatabase* db = nullptr;
  std::vector<ScheduledTransaction> schedules;
  MarkedScheduleIds marked;
  bool remember = true;
  ScheduleHolds holds;
  RecordReading reading;
  QPromise<std::set<qint64>> promise;

  void fail(std::exception_ptr error) {
    promise.setException(std::move(error));
    promise.finish();
  }
  void finish() {
    promise.addResult(reading.held);
    promise.finish();
  }
};

void writeAndFinish(const std::shared_ptr<Deciding>& deciding) {
  if (!deciding->reading.changed || !deciding->remember) {
    deciding->finish();
    return;
  }
  whenFinished(writeScheduleHolds(*deciding->db, deciding->holds), [deciding](const QFuture<void>& written) {
    if (const std::exception_ptr failure = failureOf(written)) {
      deciding->fail(failure);
      return;
    }
    deciding->finish();
  });
}

void askDoctor(const std::shared_ptr<Deciding>& deciding) {
  QFuture<std::set<qint64>> asked;
  try {
    asked = deciding->marked ? deciding->marked() : QtFuture::makeReadyFuture(std::set<qint64>{});
  } catch (...) {
    deciding->fail(std::current_exception());
    return;
  }
  whenFinished(std::move(asked), [deciding](const QFuture<std::set<qint64>>& answered) {
    if (const std::exception_ptr failure = failureOf(answered)) {
      deciding->fail(failure);
      return;
    }
    const std::set<qint64> marks = answered.resultCount() > 0 ? answered.result() : std::set<qint64>{};
    for (const ScheduledTransaction* schedule : deciding->reading.unrecorded) {
      if (!marks.contains(schedule->id)) continue;
      deciding->reading.held.insert(schedule->id);
      if (const std::optional<QString> uid = uidOf(*schedule)) {
        deciding->holds.insert_or_assign(*uid, ScheduleHold{schedule->type, schedule->frequencyCode, false});
        deciding->reading.changed = true;
      }
    }
    writeAndFinish(deciding);
  });
}

}  // namespace

QFuture<std::set<qint64>> markedScheduleIds(AppDatabase& db) {
  auto attachments = std::make_shared<NoAttachmentFolder>();
  auto doctor = std::make_shared<DoctorService>(db, *attachments, NumberMarks{QStringLiteral("."), QStringLiteral(",")});
  auto promise = std::make_shared<QPromise<std::set<qint64>>>();
  promise->start();
  QFuture<std::set<qint64>> result = promise->future();
  // The doctor holds the attachments by reference: both stay until it answers.
  whenFinished(doctor->misimportedSchedules(),
               [promise, doctor, attachments](const QFuture<std::vector<MisimportedSchedule>>& found) {
                 if (const std::exception_ptr failure = failureOf(found)) {
                   promise->setException(failure);
                 } else {
                   std::set<qint64> ids;
                   if (found.resultCount() > 0) {
                     for (const MisimportedSchedule& schedule : found.result()) ids.insert(schedule.scheduleId);
                   }
                   promise->addResult(std::move(ids));
                 }
                 promise->finish();
               });
  return result;
}

QFuture<std::set<qint64>> heldScheduleIds(AppDatabase& db, std::vector<ScheduledTransaction> schedules,
                                          MarkedScheduleIds marked, bool remember) {
  auto deciding = std::make_shared<Deciding>();
  deciding->db = &db;
  deciding->schedules = std::move(schedules);
  deciding->marked = std::move(marked);
  deciding->remember = remember;
  deciding->promise.start();
  QFuture<std::set<qint64>> result = deciding->promise.future();
  whenFinished(readScheduleHolds(db), [deciding](const QFuture<ScheduleHolds>& read) {
    // The reading never fails on the stored text; a failing database does.
    if (const std::exception_ptr failure = failureOf(read)) {
      deciding->fail(failure);
      return;
    }
    deciding->holds = read.resultCount() > 0 ? read.result() : ScheduleHolds{};
    deciding->reading = readRecords(deciding->holds, deciding->schedules);
    if (deciding->reading.unrecorded.empty()) {
      writeAndFinish(deciding);
    } else {
      askDoctor(deciding);
    }
  });
  return result;
}

}  // namespace pv
