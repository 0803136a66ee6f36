#include "documents/archive/archive_flow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>

#include <memory>
#include <utility>

#include "core/future_watch.h"
#include "documents/commands/document_commands.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"

namespace pv {
namespace {

QFuture<ArchiveFlowResult> finished(ArchiveFlowKind kind) {
  return QtFuture::makeReadyFuture(ArchiveFlowResult{kind, std::nullopt, nullptr});
}

QFuture<ArchiveFlowResult> cancelledFlow() {
  QPromise<ArchiveFlowResult> cancelled;
  cancelled.start();
  cancelled.future().cancel();
  cancelled.finish();
  return cancelled.future();
}

ArchiveFlowKind kindOf(const ArchiveOutcome& outcome) {
  switch (outcome.stop) {
    case ArchiveStop::none:
      return outcome.removal.has_value() ? ArchiveFlowKind::archivedAndRemoved : ArchiveFlowKind::archived;
    case ArchiveStop::noBackup:
      return ArchiveFlowKind::notRemovedNoBackup;
    case ArchiveStop::documentChanged:
      return ArchiveFlowKind::notRemovedDocumentChanged;
    case ArchiveStop::removalFailed:
      return ArchiveFlowKind::notRemovedFailed;
  }
  return ArchiveFlowKind::notRemovedFailed;
}

// The run's result, or its refusal as a result; other errors pass on.
ArchiveFlowResult flowResultOf(const QFuture<ArchiveOutcome>& run) {
  try {
    ArchiveOutcome outcome = run.result();
    const ArchiveFlowKind kind = kindOf(outcome);
    return ArchiveFlowResult{kind, std::move(outcome), nullptr};
  } catch (const DocumentIsOpenException&) {
    return ArchiveFlowResult{ArchiveFlowKind::failed, std::nullopt, std::current_exception()};
  } catch (const DocumentLockedException&) {
    return ArchiveFlowResult{ArchiveFlowKind::failed, std::nullopt, std::current_exception()};
  } catch (const ArchiveFailure&) {
    return ArchiveFlowResult{ArchiveFlowKind::failed, std::nullopt, std::current_exception()};
  } catch (const ArchiveInvariantViolated&) {
    return ArchiveFlowResult{ArchiveFlowKind::notRemovedBalance, std::nullopt, std::current_exception()};
  }
}

// Every step continues on the UI thread, whichever thread finished the
// future before it.
QObject* uiThread() { return QCoreApplication::instance(); }

QFuture<ArchiveFlowResult> archive(DocumentManager& manager, const QString& path, const ArchiveChoice& choice) {
  return continueOn(uiThread(), manager.archiveUpTo(path, choice.removeFromDocument, choice.upTo),
                    [](const QFuture<ArchiveOutcome>& run) -> QFuture<ArchiveFlowResult> {
                      // A run cut short with its manager is not read.
                      if (!holdsValue(run) && !failureOf(run)) return cancelledFlow();
                      return QtFuture::makeReadyFuture(flowResultOf(run));
                    });
}

QFuture<ArchiveFlowResult> confirmAndArchive(DocumentManager& manager, ArchivePrompts& prompts, const QString& path,
                                             const ArchiveChoice& choice) {
  if (!choice.removeFromDocument) return archive(manager, path, choice);
  QFuture<bool> answered = thenOn(uiThread(), manager.planArchiveOfActive(choice.upTo),
                                  [&prompts](const ArchivePlan& plan) { return prompts.confirmRemoval(plan); });
  return thenOn(uiThread(), std::move(answered), [&manager, path, choice](bool confirmed) {
    if (!confirmed) return finished(ArchiveFlowKind::cancelled);
    return archive(manager, path, choice);
  });
}

}  // namespace

ArchivePrompts::~ArchivePrompts() = default;

QFuture<ArchiveFlowResult> runArchiveFlow(DocumentManager& manager, ArchivePrompts& prompts) {
  return thenOn(
      uiThread(), prompts.chooseDate(),
      [&manager, &prompts](const std::optional<ArchiveChoice>& choice) -> QFuture<ArchiveFlowResult> {
        if (!choice) return finished(ArchiveFlowKind::cancelled);
        return thenOn(
            uiThread(), prompts.chooseFile(),
            [&manager, &prompts, choice = *choice](const std::optional<QString>& chosen) -> QFuture<ArchiveFlowResult> {
              if (!chosen) return finished(ArchiveFlowKind::cancelled);
              const QString path = ensurePvdbExtension(*chosen);
              // A name typed with its extension was confirmed by the panel.
              if (path == *chosen || !QFileInfo::exists(path)) {
                return confirmAndArchive(manager, prompts, path, choice);
              }
              return thenOn(uiThread(), prompts.confirmReplace(path), [&manager, &prompts, path, choice](bool replace) {
                if (!replace) return finished(ArchiveFlowKind::cancelled);
                return confirmAndArchive(manager, prompts, path, choice);
              });
            });
      });
}

}  // namespace pv
