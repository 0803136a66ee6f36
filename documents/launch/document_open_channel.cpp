#include "documents/launch/document_open_channel.h"

#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <memory>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/commands/document_commands.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_state.h"
#include "documents/launch/split_claims.h"
#include "documents/manager/document_manager_state.h"
#include "app/state/telemetry_values.h"
#include "app/state/telemetry.h"

namespace pv {
namespace {

constexpr const char* kOwnScheme = "pennyvane-loftdesk";

// A file the host asks for. Its token keeps the launch file cover up until
// the open is done, or, when the open goes on in the unlock dialog or the
// open-anyway offer, until that dialog releases it.
void openRequestedFile(StateContainer& container, QObject* context, const QString& path) {
  container.set(launchFileRequestedProvider, true);
  const LaunchCoverToken token = LaunchCoverToken::make();
  joinLaunchFileCoverOwner(container, token);
  auto handedOver = std::make_shared<bool>(false);
  StateContainer* const held = &container;
  // The context goes with the container: what an open tells after that is dropped.
  const QPointer<QObject> alive(context);
  OpenCallbacks callbacks{
      .onError =
          [held, alive](const QString& text) {
            if (alive) held->set(documentOpenErrorProvider, std::optional<QString>(text));
          },
      .onLockUncertain =
          [held, alive, token, handedOver](const QString& at) {
            if (!alive) return;
            *handedOver = true;
            held->set(pendingLockUncertainOwnerTokenProvider, std::optional<LaunchCoverToken>(token));
            held->set(pendingLockUncertainPathProvider, std::optional<QString>(at));
          },
      .onNeedsPassword =
          [held, alive, token, handedOver](const QString& at) {
            if (!alive) return;
            *handedOver = true;
            held->set(pendingUnlockOwnerTokenProvider, std::optional<LaunchCoverToken>(token));
            held->set(pendingUnlockPathProvider, std::optional<QString>(at));
          },
      .onEmpty =
          [held, alive](const QString& at) {
            if (alive) held->set(pendingEmptyDocumentPathProvider, std::optional<QString>(at));
          },
      .onDamaged =
          [held, alive](const QString& at, const QString& text) {
            if (alive) held->set(pendingDamagedDocumentProvider, std::optional(DamagedDocument{at, text}));
          },
  };
  QFuture<void> opened;
  try {
    opened = openExistingDocument(documentManagerOf(container), path, std::move(callbacks));
  } catch (...) {
    // The host gets no answer; the fault goes to the crash reporter.
    if (!*handedOver) releaseLaunchFileCoverOwner(container, token);
    container.read(crashReporterProvider)->recordError(std::current_exception(), QString(), {});
    return;
  }
  whenFinished(context, opened, [held, token, handedOver](const QFuture<void>&) {
    if (!*handedOver) releaseLaunchFileCoverOwner(*held, token);
  });
}

void captureLink(StateContainer& container, const QString& text) {
  const QUrl link(text, QUrl::StrictMode);
  if (!link.isValid() || link.scheme() != QLatin1String(kOwnScheme)) return;
  const std::shared_ptr<LoftdeskSplitClaimService> claims = container.read(loftdeskSplitClaimServiceProvider);
  if (claims && claims->captureFromUri(link)) container.controller(loftdeskSplitCaptureEpochProvider).bump();
}

void handleHostCall(StateContainer& container, QObject* context, const QString& method, const QVariant& argument) {
  if (argument.metaType() != QMetaType::fromType<QString>()) return;
  if (method == QLatin1String("openFile")) {
    openRequestedFile(container, context, argument.toString());
  } else if (method == QLatin1String("openUrl")) {
    captureLink(container, argument.toString());
  }
}

}  // namespace

DocumentOpenChannel::~DocumentOpenChannel() = default;

QFuture<void> wireDocumentOpenChannel(StateContainer& container) {
  container.set(launchFileRequestedProvider, false);
  const LaunchCoverToken own = LaunchCoverToken::make();
  joinLaunchFileCoverOwner(container, own);

  QObject* const context = container.read(launchContextProvider).get();
  StateContainer* const held = &container;
  QFuture<void> answered;
  try {
    const std::shared_ptr<DocumentOpenChannel> channel = container.read(documentOpenChannelProvider);
    if (!channel) throw StateError("no host answers on the documents channel");
    QPointer<QObject> alive(context);
    channel->setMethodCallHandler([held, alive](const QString& method, const QVariant& argument) {
      if (alive) handleHostCall(*held, alive.data(), method, argument);
    });
    answered = channel->ready();
  } catch (...) {
    answered = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }

  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> channelFuture = done->future();
  whenFinished(context, answered, [held, own, done](const QFuture<void>& outcome) {
    releaseLaunchFileCoverOwner(*held, own);
    if (const std::exception_ptr failure = failureOf(outcome)) done->setException(failure);
    done->finish();
  });
  return channelFuture;
}

void releaseLaunchFileCover(StateContainer& container, QFuture<void> channel) {
  StateContainer* const held = &container;
  whenFinished(container.read(launchContextProvider).get(), std::move(channel), [held](const QFuture<void>&) {
    if (!held->read(launchFileRequestedProvider)) releaseLaunchFileCoverOwner(*held, std::nullopt);
  });
}

}  // namespace pv
