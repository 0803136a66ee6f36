#include "ui/shell/duties/automatic_posting.h"

#include <QPromise>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "app/text/app_localizations_en.h"
#include "app/text/schedule_formula_words.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "documents/doctor/document_audit.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "schedule/schedule_names.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/shell/duties/schedule_catch_up.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

constexpr int kOccurrenceLimit = 5000;

// The result of a finished future, or none when it failed.
template <class T>
std::optional<T> resultOrNone(QFuture<T> future) {
  try {
    rethrowIfFailed(future);
    if (future.resultCount() > 0) return future.result();
  } catch (...) {
  }
  return std::nullopt;
}

void queueMessage(QWidget* shell, const QString& text, std::chrono::milliseconds duration) {
  SnackBarHost* host = nearestSnackBarHost(shell);
  if (host == nullptr) return;
  SnackBarContent content;
  content.message = text;
  content.duration = duration;
  content.outlivesPage = true;  // the shell's report, not a page's
  host->show(content);
}

void reportAnomalies(const std::shared_ptr<CrashReporter>& reporter, const ScheduleCatchUpResult& result) {
  if (!reporter) return;
  try {
    const bool failedAlone = result.outcome == ScheduleCatchUpOutcome::failed && result.setAside.empty();
    if (result.outcome == ScheduleCatchUpOutcome::noBackup || failedAlone) {
      reporter->recordAnomaly(QStringLiteral("schedule_catch_up.") + scheduleCatchUpOutcomeName(result.outcome),
                              {{QStringLiteral("failure"), result.failure.value_or(QString())}});
    }
    for (const ScheduleSetAside& aside : result.setAside) {
      reporter->recordAnomaly(QStringLiteral("schedule_catch_up.set_aside"), {{QStringLiteral("failure"), aside.failure}});
    }
  } catch (...) {
    // Reporting never stops the shell.
  }
}

// Waits for the first pull of this opening when the document takes part in
// sync; true at once otherwise.
QFuture<bool> settledForPosting(const std::shared_ptr<AppDatabase>& db,
                                const std::shared_ptr<DocumentRegistry>& registry) {
  if (!registry) return QtFuture::makeReadyFuture(true);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> result = promise->future();
  whenFinished(registry->readLocalDocumentUid(*db), [db, promise](const QFuture<std::optional<QString>>& read) {
    const std::optional<std::optional<QString>> uid = resultOrNone(read);
    // An unreadable binding is not settled; a document outside sync is.
    if (!uid.has_value() || !uid->has_value() || (*uid)->isEmpty()) {
      promise->addResult(uid.has_value());
      promise->finish();
      return;
    }
    whenFinished(db->gates().waitForFirstPull(), [promise](const QFuture<bool>& pulled) {
      promise->addResult(resultOrNone(pulled).value_or(false));
      promise->finish();
    });
  });
  return result;
}

}  // namespace

void autoPostDueSchedules(QWidget* shell, StateContainer& container) {
  const QPointer<QWidget> alive(shell);
  const std::shared_ptr<AppDatabase> db = container.read(documentManagerProvider).database;
  if (!db) return;
  DocumentManager* manager = nullptr;
  try {
    manager = &documentManagerOf(container);
  } catch (...) {
    manager = nullptr;  // a graph without the manager takes no backups
  }
  const qint64 portfolioId = container.read(activePortfolioProvider);
  const std::shared_ptr<ScheduleCatchUp> catchUp = container.read(scheduleCatchUpProvider);
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  if (!catchUp) return;

  StateContainer* graph = &container;
  // Every action that reaches the graph checks first that the shell, which
  // the graph outlives, still exists.
  const auto stillCurrent = [alive, graph, raw = db.get()] {
    return !alive.isNull() && graph->read(databaseProvider) == raw;
  };
  ScheduleCatchUpConfig config;
  config.database = db;
  config.snapshot = [manager, raw = db.get(), stillCurrent]() -> QFuture<bool> {
    if (manager == nullptr || !stillCurrent()) return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> taken = promise->future();
    whenFinished(manager->snapshotBeforeCatchUp(raw), [promise](const QFuture<std::optional<QString>>& snapshot) {
      const std::optional<std::optional<QString>> path = resultOrNone(snapshot);
      promise->addResult(path.has_value() && path->has_value());
      promise->finish();
    });
    return taken;
  };
  config.stillCurrent = stillCurrent;
  config.occurrenceLimit = kOccurrenceLimit;
  config.heldScheduleIds = [catchUp, db](const std::vector<ScheduledTransaction>& schedules) {
    return catchUp->heldScheduleIds(*db, schedules);
  };
  config.settled = [db, graph, stillCurrent]() -> QFuture<bool> {
    if (!stillCurrent()) return QtFuture::makeReadyFuture(false);
    const std::shared_ptr<DocumentManagerServices> services = graph->read(documentManagerServicesProvider);
    return settledForPosting(db, services ? services->registry : nullptr);
  };
  config.clock = std::make_shared<SystemClock>();

  QFuture<ScheduleCatchUpResult> running;
  try {
    running = catchUp->run(config, portfolioId);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture<ScheduleCatchUpResult>(std::current_exception());
  }
  whenFinished(std::move(running), [alive, graph, db, portfolioId, reporter](const QFuture<ScheduleCatchUpResult>& ran) {
    ScheduleCatchUpResult result = resultOrNone(ran).value_or(
        ScheduleCatchUpResult{.outcome = ScheduleCatchUpOutcome::failed, .failure = QStringLiteral("catch-up failed")});
    reportAnomalies(reporter, result);
    if (alive.isNull()) return;
    if (result.postedCount > 0) queueMessage(alive, AppLocalizationsEn().shellScheduledPosted(result.postedCount), 4s);
    if (!result.notPosted.empty()) sayNotPosted(alive, *graph, db, portfolioId, std::move(result.notPosted));
  });
}

void sayNotPosted(const QPointer<QWidget>& shell, StateContainer& container, const std::shared_ptr<AppDatabase>& db,
                  qint64 portfolioId, std::vector<ScheduleNotPosted> notPosted) {
  if (!db) return;
  StateContainer* graph = &container;
  whenFinished(scheduleNamesInPortfolio(db, portfolioId), [=](const QFuture<std::map<qint64, QString>>& read) {
    if (shell.isNull()) return;
    const std::optional<std::map<qint64, QString>> names = resultOrNone(read);
    if (!names.has_value()) return;
    const LoftdeskDateFormat format = graph->read(loftdeskDateFormatProvider);
    const AppLocalizationsEn words;
    QStringList lines;
    for (const ScheduleNotPosted& occurrence : notPosted) {
      const auto name = names->find(occurrence.scheduleId);
      if (name == names->end()) continue;  // deleted meanwhile
      if (occurrence.reason == ScheduleNotPostedReason::comesToZero) {
        lines << words.scheduleNotPostedZero(name->second, format.shortDate(occurrence.date));
      } else {
        lines << words.scheduleFormulaHeld(
            name->second, scheduleFormulaReason(words, occurrence.fault, occurrence.faultDetail));
      }
    }
    if (!lines.isEmpty()) queueMessage(shell, lines.join(QLatin1Char('\n')), 8s);
  });
}

}  // namespace pv
