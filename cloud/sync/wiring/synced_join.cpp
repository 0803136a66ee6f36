#include "cloud/sync/wiring/synced_join.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <type_traits>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/commands/document_commands.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/settled_value.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Replaced = std::shared_ptr<const ReplacedDocumentFile>;

// What the steps after the panel share: the container while it lives and the
// captured file, which every way out disposes of.
struct JoinRun {
  StateContainer* container;
  std::weak_ptr<const void> lifetime;
  std::shared_ptr<CrashReporter> reporter;
  Replaced replaced;

  StateContainer& live() const {
    if (lifetime.expired()) throw StateError("the application state went during the join");
    return *container;
  }
};

void report(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error, const char* context) {
  if (reporter) reporter->recordError(error, QString(), CrashReportOptions{QString::fromLatin1(context)});
}

// The uid comes from the account's document list: anything but letters,
// digits, "-" and "_" becomes "_", so the name stays one file in the folder
// the panel shows.
QString suggestedNameFor(const QString& documentUid) {
  QString part = shortDocumentUid(documentUid);
  for (QChar& c : part) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'_';
    if (!plain) c = u'_';
  }
  return QStringLiteral("joined-") + part + QStringLiteral(".pvdb");
}

SyncedJoinOutcome outcomeOf(const DocumentJoinResult& result) {
  if (std::holds_alternative<DocumentJoinAlreadyBoundLocally>(result)) return SyncedJoinAlreadyBound{};
  if (std::holds_alternative<DocumentJoinRefusedNotEmpty>(result)) return SyncedJoinNotEmpty{};
  return SyncedJoinDone{};
}

// The join of the now-open document, over its database and the keychain's
// binding and location records.
QFuture<DocumentJoinResult> joinOpenDocument(const std::shared_ptr<JoinRun>& run, const QString& documentUid,
                                             const QString& accountUid) {
  StateContainer& container = run->live();
  const std::shared_ptr<AppDatabase> database = container.read(documentManagerProvider).database;
  if (!database) throw StateError("no document is open after creating it");
  const std::shared_ptr<const DocumentBinding> binding = container.read(documentBindingProvider);
  const std::shared_ptr<const DocumentLocationStore> locations = container.read(documentLocationStoreProvider);
  return thenOn(app(), settledValueOf(container, sodiumProvider),
                [database, binding, locations, documentUid, accountUid](const std::shared_ptr<const Sodium>& sodium) {
                  auto service = std::make_shared<DocumentMaterializationService>(sodium, *database, binding, locations);
                  // The service and the database it writes stay until its join has ended.
                  return thenOn(app(), service->join(documentUid, accountUid),
                                [service, database](const DocumentJoinResult& result) { return result; });
                });
}

// Strips the replaced file's binding; a failure is reported and swallowed.
QFuture<void> unbindReplaced(const std::shared_ptr<JoinRun>& run) {
  QFuture<void> unbound;
  try {
    unbound = documentManagerOf(run->live()).unbindReplacedFile(run->replaced);
  } catch (...) {
    unbound = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  return continueOn(app(), unbound, [run](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      report(run->reporter, failure, "devDocumentJoinUnbindReplaced");
    }
  });
}

QFuture<SyncedJoinOutcome> joinAt(const std::shared_ptr<JoinRun>& run, const QString& path, const QString& documentUid,
                                  const QString& accountUid, SyncedJoinOptions options) {
  // The capture comes first: the new document takes the open one's place.
  DocumentManager& manager = documentManagerOf(run->live());
  QFuture<Replaced> captured =
      options.unbindReplacedFile ? manager.captureForReplacement(documentUid) : QtFuture::makeReadyFuture(Replaced());
  QFuture<void> created = thenOn(app(), captured, [run, path, observe = options.captured](const Replaced& file) {
    run->replaced = file;
    if (file && observe) observe(file);
    return documentManagerOf(run->live()).newDocument(path);
  });
  QFuture<DocumentJoinResult> joined =
      thenOn(app(), created, [run, documentUid, accountUid] { return joinOpenDocument(run, documentUid, accountUid); });
  return thenOn(app(), joined, [run](const DocumentJoinResult& result) -> QFuture<SyncedJoinOutcome> {
    const SyncedJoinOutcome outcome = outcomeOf(result);
    if (!std::holds_alternative<SyncedJoinDone>(outcome)) return QtFuture::makeReadyFuture(outcome);
    QFuture<void> unbound = run->replaced ? unbindReplaced(run) : QtFuture::makeReadyFuture();
    return thenOn(app(), unbound, [run, outcome] {
      // The cloud uid, the sync service and the discovery list, which
      // watches the uid, are read anew.
      refreshSyncDocumentProviders(run->live());
      return outcome;
    });
  });
}

}  // namespace

QString shortDocumentUid(const QString& documentUid) {
  return documentUid.size() > 8 ? documentUid.left(8) : documentUid;
}

std::optional<QString> syncedJoinFailureLine(const SyncedJoinOutcome& outcome) {
  return std::visit(
      [](const auto& o) -> std::optional<QString> {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, SyncedJoinFailed>) {
          return describeOpenFailure(o.error, QStringLiteral("join this document"));
        } else if constexpr (std::is_same_v<O, SyncedJoinFileExists> || std::is_same_v<O, SyncedJoinNotEmpty>) {
          return QStringLiteral(
              "That file already has data in it — Join needs a genuinely empty document. Pick a brand-new file name.");
        } else if constexpr (std::is_same_v<O, SyncedJoinAlreadyBound>) {
          return QStringLiteral("That file is already bound to a different synced document — pick a brand-new file name.");
        } else {
          return std::nullopt;
        }
      },
      outcome);
}

QFuture<SyncedJoinOutcome> joinSyncedDocument(StateContainer& container, FilePanels& panels,
                                              const QString& documentUid, const QString& accountUid,
                                              SyncedJoinOptions options) {
  std::optional<QString> chosen;
  try {
    chosen = resolveJoinDestinationPath(panels, suggestedNameFor(documentUid));
  } catch (...) {
    return QtFuture::makeExceptionalFuture<SyncedJoinOutcome>(std::current_exception());
  }
  if (!chosen) return QtFuture::makeReadyFuture(SyncedJoinOutcome(SyncedJoinCancelled{}));
  const QString path = ensurePvdbExtension(*chosen);
  // A name given its extension here was never the panel's to ask about.
  if (path != *chosen && QFileInfo::exists(path)) {
    return QtFuture::makeReadyFuture(SyncedJoinOutcome(SyncedJoinFileExists{}));
  }

  auto run = std::make_shared<JoinRun>(JoinRun{&container, container.lifetime(), container.read(crashReporterProvider), {}});
  QFuture<SyncedJoinOutcome> joined;
  try {
    joined = joinAt(run, path, documentUid, accountUid, std::move(options));
  } catch (...) {
    joined = QtFuture::makeExceptionalFuture<SyncedJoinOutcome>(std::current_exception());
  }
  return continueOn(app(), joined, [run](const QFuture<SyncedJoinOutcome>& ended) -> SyncedJoinOutcome {
    const Replaced replaced = std::exchange(run->replaced, nullptr);
    if (replaced) replaced->dispose();
    if (holdsValue(ended)) return ended.result();
    std::exception_ptr failure = failureOf(ended);
    if (!failure) failure = std::make_exception_ptr(StateError("the join was interrupted"));
    report(run->reporter, failure, "devDocumentJoin");
    return SyncedJoinFailed{failure};
  });
}

}  // namespace pv
