#include "documents/post_open/post_open_steps.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "app/state/state_container.h"
#include "database/database.h"
#include "database/dates_correction_result.h"
#include "database/engine/connection.h"
#include "database/schema/setting_keys.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/doctor_state.h"
#include "core/future_watch.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/telemetry_values.h"
#include "app/state/telemetry.h"

namespace pv {
namespace {

const QString kFailure = QStringLiteral("failure");

void diagnostic(const QString& line) { qInfo().noquote() << line; }

// Reports never fail the step that reports.
void recordOpenAnomaly(const OpenStepsHost& host, const QString& code, const TelemetryParams& data) {
  try {
    StateContainer* const container = host.live();
    if (container == nullptr) return;
    if (const std::shared_ptr<CrashReporter> reporter = container->read(crashReporterProvider)) {
      reporter->recordAnomaly(code, data);
    }
  } catch (...) {
    // The report is lost; the step goes on.
  }
}

void backupTaken(const OpenStepsHost& host) {
  try {
    if (StateContainer* const container = host.live()) bumpBackupEpoch(*container);
  } catch (...) {
    // The lists on screen catch up at the next backup.
  }
}

QString datesResultName(DatesCorrectionResult result) {
  switch (result) {
    case DatesCorrectionResult::nothingToDo: return QStringLiteral("nothingToDo");
    case DatesCorrectionResult::corrected: return QStringLiteral("corrected");
    case DatesCorrectionResult::noBackupMethod: return QStringLiteral("noBackupMethod");
    case DatesCorrectionResult::noBackup: return QStringLiteral("noBackup");
    case DatesCorrectionResult::closed: return QStringLiteral("closed");
    case DatesCorrectionResult::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

// "<label><result>[ at <failure>]" printed, then "<prefix><result>" with the
// failure when known.
void reportDidNotRun(const OpenStepsHost& host, const QString& label, const QString& prefix, const QString& result,
                     const std::optional<QString>& failure) {
  diagnostic(label + result + (failure ? QStringLiteral(" at ") + *failure : QString()));
  TelemetryParams data;
  if (failure) data.emplace_back(kFailure, *failure);
  recordOpenAnomaly(host, prefix + result, data);
}

// A backup of the document whose copy runs inside a transaction of `db`, so
// that no write commits while the file is copied; true when one was taken.
// Blocks: runs on the pool.
bool takeSerializedBackup(const std::shared_ptr<AppDatabase>& db, DocumentBackupService& backups, const QString& path,
                          const QString& reason) {
  try {
    const DocumentBackupService::SerializeRunner inTransaction = [db](const std::function<void()>& copy) {
      db->transaction<void>([&copy](TransactionContext&) { copy(); }).waitForFinished();
    };
    return backups.snapshotFile(path, reason, inTransaction).has_value();
  } catch (...) {
    return false;
  }
}

// The background chain of one open; ends with `finished`, never failing.
class Chain final : public std::enable_shared_from_this<Chain> {
 public:
  Chain(std::shared_ptr<AppDatabase> db, OpenStepsHost host, std::optional<QString> postponed,
        std::shared_ptr<DocumentBackupService> backups, std::shared_ptr<const ImportCorrectionFactories> factories)
      : db_(std::move(db)),
        host_(std::move(host)),
        postponed_(std::move(postponed)),
        backups_(std::move(backups)),
        factories_(std::move(factories)) {
    finished_.start();
  }

  QFuture<void> start() {
    QFuture<void> done = finished_.future();
    scrub();
    return done;
  }

 private:
  void scrub() {
    QFuture<StepOutcome<StashScrubResult>> run;
    std::shared_ptr<StashScrub> worker;
    try {
      worker = factories_->scrubFactory(*db_);
      run = worker->run();
    } catch (...) {
      postponedBackup();
      return;
    }
    whenFinished(run, [self = shared_from_this(), worker](const QFuture<StepOutcome<StashScrubResult>>& done) {
      try {
        const StepOutcome<StashScrubResult> outcome = done.result();
        if (outcome.result == StashScrubResult::failed) {
          const QString failure = outcome.failure.value_or(QString());
          diagnostic(QStringLiteral("import stash clean-up failed at ") + failure);
          recordOpenAnomaly(self->host_, QStringLiteral("import_stash.cleanup_failed"), {{kFailure, failure}});
        }
      } catch (...) {
        // A scrub that failed outright is tried again at the next open.
      }
      self->postponedBackup();
    });
  }

  // The day's backup that the open left for after the scrub.
  void postponedBackup() {
    if (!postponed_) {
      cleanupFinished();
      return;
    }
    QFuture<bool> taken = QtConcurrent::run([db = db_, backups = backups_, path = *postponed_] {
      try {
        if (backups->hasSnapshotToday(path)) return false;
        try {
          db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); })
              .waitForFinished();
        } catch (...) {
          // The copy runs inside a transaction all the same.
        }
        return takeSerializedBackup(db, *backups, path, QStringLiteral("on-open"));
      } catch (...) {
        return false;
      }
    });
    whenFinished(taken, [self = shared_from_this()](const QFuture<bool>& done) {
      try {
        if (done.result()) backupTaken(self->host_);
      } catch (...) {
        // No backup today; the next open tries again.
      }
      self->cleanupFinished();
    });
  }

  void cleanupFinished() {
    db_->gates().importStashCleanupFinished();
    correct<SplitSignCorrection, SplitCorrectionResult>(
        factories_->splitCorrectionFactory, QStringLiteral("pre-split-correction"),
        QStringLiteral("split sign correction did not run: "), QStringLiteral("split_sign_correction."),
        [](const std::shared_ptr<Chain>& self) {
          self->correct<DataSourceCorrection, DataSourceCorrectionResult>(
              self->factories_->dataSourceCorrectionFactory, QStringLiteral("pre-source-correction"),
              QStringLiteral("data source correction did not run: "), QStringLiteral("data_source_correction."),
              [](const std::shared_ptr<Chain>& last) { last->finished_.finish(); });
        });
  }

  template <class Correction, class Result, class Factory>
  void correct(const Factory& factory, const QString& reason, const QString& label, const QString& prefix,
               void (*next)(const std::shared_ptr<Chain>&)) {
    const std::shared_ptr<Chain> self = shared_from_this();
    if (db_->isClosed()) {
      next(self);
      return;
    }
    const CorrectionBackup backup = [db = db_, backups = backups_, host = host_, reason]() -> QFuture<bool> {
      auto answer = std::make_shared<QPromise<bool>>();
      answer->start();
      QFuture<bool> answered = answer->future();
      QFuture<bool> taken = QtConcurrent::run([db, backups, path = host.documentPath, reason] {
        return takeSerializedBackup(db, *backups, path, reason);
      });
      whenFinished(taken, [answer, host](const QFuture<bool>& done) {
        bool yes = false;
        try {
          yes = done.result();
        } catch (...) {
        }
        if (yes) backupTaken(host);
        answer->addResult(yes);
        answer->finish();
      });
      return answered;
    };
    QFuture<StepOutcome<Result>> run;
    std::shared_ptr<Correction> worker;
    try {
      worker = factory(*db_, backup);
      run = worker->run();
    } catch (...) {
      next(self);
      return;
    }
    whenFinished(run, [self, worker, label, prefix, next](const QFuture<StepOutcome<Result>>& done) {
      try {
        const StepOutcome<Result> outcome = done.result();
        if (outcome.result == Result::failed || outcome.result == Result::noBackup) {
          reportDidNotRun(self->host_, label, prefix, resultName(outcome.result), outcome.failure);
        }
      } catch (...) {
        // The correction is tried again at the next open.
      }
      next(self);
    });
  }

  std::shared_ptr<AppDatabase> db_;
  OpenStepsHost host_;
  std::optional<QString> postponed_;
  std::shared_ptr<DocumentBackupService> backups_;
  std::shared_ptr<const ImportCorrectionFactories> factories_;
  QPromise<void> finished_;
};

// The audit notice: audits the document and publishes the number of
// findings; swallows everything.
QFuture<void> auditAndPublishNotice(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host) {
  try {
    StateContainer* const container = host.live();
    if (container == nullptr) return QtFuture::makeReadyFuture();
    const std::shared_ptr<Clock> clock = container->read(attachmentClockProvider);
    auto attachments =
        std::make_shared<DocumentAttachments>(host.documentPath, container->read(attachmentCopyChainsProvider), *clock);
    // The doctor holds the database and the attachments by reference: keep
    // them with it.
    DoctorFinderSources sources;
    sources.importCopyIsKept = container->read(importCopyReaderProvider);
    auto* made = new DoctorService(*db, *attachments, NumberMarks{QStringLiteral("."), QStringLiteral(",")}, {},
                                   std::move(sources));
    std::shared_ptr<DoctorService> doctor(made, [db, attachments, clock](DoctorService* service) { delete service; });
    return publishDoctorNotice(std::move(doctor), [host](int count) {
      if (StateContainer* const live = host.live()) live->set(doctorNoticeCountProvider, count);
    });
  } catch (...) {
    return QtFuture::makeReadyFuture();
  }
}

}  // namespace

PostOpenSteps::PostOpenSteps(std::shared_ptr<DocumentBackupService> backups, ImportCorrectionFactories factories)
    : backups_(std::move(backups)),
      factories_(std::make_shared<const ImportCorrectionFactories>(std::move(factories))) {}

QFuture<void> PostOpenSteps::reportOpenCorrections(AppDatabase& db, const OpenStepsHost& host) {
  std::vector<QString> failures;
  try {
    if (factories_->takePreMigrationCleanupFailures) failures = factories_->takePreMigrationCleanupFailures();
  } catch (...) {
    // Nothing recorded is reported.
  }
  for (const QString& failure : failures) {
    diagnostic(QStringLiteral("import stash clean-up before the pre-migration backup failed at ") + failure);
    recordOpenAnomaly(host, QStringLiteral("import_stash.cleanup_failed"),
                  {{kFailure, QStringLiteral("before the pre-migration backup: ") + failure}});
  }
  const std::optional<DatesCorrectionResult> dates = db.datesCorrection().lastResult();
  if (dates == DatesCorrectionResult::failed || dates == DatesCorrectionResult::noBackup) {
    reportDidNotRun(host, QStringLiteral("dates correction did not run: "), QStringLiteral("dates_correction."),
                    datesResultName(*dates), db.datesCorrection().lastFailure());
  }
  return QtFuture::makeReadyFuture();
}

void PostOpenSteps::scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host,
                                       const std::optional<QString>& postponedBackupPath) {
  db->gates().importStashCleanupStarted();
  // Close waits for the chain as background work; waiting for the open
  // steps waits for it too.
  LifecycleGates::Done work = db->gates().addBackgroundWork();
  LifecycleGates::Done step = db->gates().addOpenStep();
  const auto chain = std::make_shared<Chain>(db, host, postponedBackupPath, backups_, factories_);
  whenFinished(chain->start(), [work, step, chain](const QFuture<void>&) {
    work();
    step();
  });
}

bool PostOpenSteps::cleanBeforeDatesBackup(AppDatabase& db, const OpenStepsHost& host) {
  QString failure;
  try {
    const std::unique_ptr<StashScrub> scrub = factories_->scrubFactory(db);
    const StepOutcome<StashScrubResult> outcome = scrub->run().result();
    if (outcome.result != StashScrubResult::failed) return true;
    failure = outcome.failure.value_or(QString());
  } catch (...) {
    // A scrub that could not run leaves the stash as it was: no copy either.
  }
  diagnostic(QStringLiteral("import stash clean-up before the dates backup failed at ") + failure);
  // The report goes to the manager's thread.
  if (QCoreApplication* const application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application,
        [host, failure] {
          recordOpenAnomaly(host, QStringLiteral("import_stash.cleanup_failed"),
                            {{kFailure, QStringLiteral("before the dates backup: ") + failure}});
        },
        Qt::QueuedConnection);
  }
  return false;
}

QFuture<void> PostOpenSteps::runAuditNotice(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host) {
  return auditAndPublishNotice(db, host);
}

QFuture<void> PostOpenSteps::checkPendingAudit(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host) {
  auto result = std::make_shared<QPromise<void>>();
  result->start();
  QFuture<void> answered = result->future();
  const auto fail = [result](const std::exception_ptr& error) {
    result->setException(error);
    result->finish();
  };
  const QString key(settingKeys::kPendingAudit);
  QFuture<std::optional<QString>> pending;
  try {
    pending = db->getSetting(key);
  } catch (...) {
    fail(std::current_exception());
    return answered;
  }
  whenFinished(pending, [db, host, key, result, fail](const QFuture<std::optional<QString>>& read) {
    try {
      if (!read.result().has_value()) {
        result->finish();
        return;
      }
      whenFinished(db->clearSetting(key), [db, host, result, fail](const QFuture<void>& cleared) {
        try {
          rethrowIfFailed(cleared);
        } catch (...) {
          fail(std::current_exception());
          return;
        }
        whenFinished(auditAndPublishNotice(db, host), [result](const QFuture<void>&) { result->finish(); });
      });
    } catch (...) {
      fail(std::current_exception());
    }
  });
  return answered;
}

}  // namespace pv
