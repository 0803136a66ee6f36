#include "documents/launch/launch_restore.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <memory>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/commands/document_commands.h"
#include "documents/launch/last_active_document.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_state.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager_state.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "app/state/document_session.h"
#include "app/state/telemetry.h"

namespace pv {
namespace {

constexpr const char* kRestoreSkipped = "document.launch_restore_skipped";

struct RestoreRun {
  StateContainer& container;
  std::shared_ptr<const LastActiveDocumentStore> store;
  QString stored;
  bool handedOver = false;
  QPromise<void> done;

  explicit RestoreRun(StateContainer& in) : container(in) { done.start(); }

  void finish(const std::exception_ptr& error = nullptr) {
    if (!handedOver) lowerLaunchCover(container);
    settleLaunchDocument(container);
    if (error) done.setException(error);
    done.finish();
  }
};

void removeMarker(const RestoreRun& run) {
  const QString marker = run.store->restoreMarkerPath();
  if (QFile::exists(marker)) QFile::remove(marker);
}

// Steps after the channel has been answered: by then the host has delivered
// any file it held back.
void restoreAfterChannel(const std::shared_ptr<RestoreRun>& run, QObject* context) {
  StateContainer& container = run->container;
  if (container.read(launchFileRequestedProvider)) return run->finish();

  const QString marker = run->store->restoreMarkerPath();
  if (QFile::exists(marker)) {
    // The previous launch began this restore and never finished it.
    QFile::remove(marker);
    (void)run->store->save(QString::fromLatin1(kDefaultDocumentStoreValue));
    container.read(crashReporterProvider)->recordAnomaly(QString::fromLatin1(kRestoreSkipped));
    return run->finish();
  }

  const DocumentSession session = container.read(documentManagerProvider);
  if (!session.path.isEmpty() || session.closed) return run->finish();

  if (!QFileInfo::exists(run->stored)) {
    container.set(documentOpenErrorProvider,
                  std::optional<QString>(describeOpenFailure(
                      std::make_exception_ptr(DocumentMissingException(run->stored)), QStringLiteral("open this document"))));
    (void)run->store->save(QString::fromLatin1(kDefaultDocumentStoreValue));
    return run->finish();
  }

  QFile created(marker);
  if (!created.open(QIODevice::WriteOnly)) {
    throw StateError("the restore marker could not be created");
  }
  created.close();

  StateContainer* const held = &container;
  // The context goes with the container: what an open tells after that is dropped.
  const QPointer<QObject> alive(context);
  OpenCallbacks callbacks{
      .onError =
          [held, alive](const QString& text) {
            if (alive) held->set(documentOpenErrorProvider, std::optional<QString>(text));
          },
      .onLockUncertain =
          [held, alive, run](const QString& path) {
            if (!alive) return;
            run->handedOver = true;
            held->set(pendingLockUncertainPathProvider, std::optional<QString>(path));
          },
      .onNeedsPassword =
          [held, alive, run](const QString& path) {
            if (!alive) return;
            run->handedOver = true;
            held->set(pendingUnlockPathProvider, std::optional<QString>(path));
          },
      .onEmpty =
          [held, alive](const QString& path) {
            if (alive) held->set(pendingEmptyDocumentPathProvider, std::optional<QString>(path));
          },
      .onDamaged =
          [held, alive](const QString& path, const QString& text) {
            if (alive) held->set(pendingDamagedDocumentProvider, std::optional(DamagedDocument{path, text}));
          },
  };
  QFuture<void> opened;
  try {
    opened = openExistingDocument(documentManagerOf(container), run->stored, std::move(callbacks));
  } catch (...) {
    removeMarker(*run);
    throw;
  }
  whenFinished(context, opened, [run](const QFuture<void>& outcome) {
    removeMarker(*run);
    run->finish(failureOf(outcome));
  });
}

}  // namespace

QFuture<void> restoreLastActiveDocument(StateContainer& container, QFuture<void> channel) {
  auto run = std::make_shared<RestoreRun>(container);
  QFuture<void> result = run->done.future();
  try {
    run->store = container.read(lastActiveDocumentStoreProvider);
    const std::optional<QString> stored = run->store->load();
    if (!stored.has_value() || *stored == QLatin1String(kDefaultDocumentStoreValue)) {
      run->finish();
      return result;
    }
    run->stored = *stored;
  } catch (...) {
    run->finish(std::current_exception());
    return result;
  }
  QObject* const context = container.read(launchContextProvider).get();
  whenFinished(context, std::move(channel), [run, context](const QFuture<void>&) {
    try {
      restoreAfterChannel(run, context);
    } catch (...) {
      run->finish(std::current_exception());
    }
  });
  return result;
}

}  // namespace pv
