#include "ui/documents/archive/archive_command.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/documents/archive/archive_dialogs.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/state/platform_values.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"

namespace pv {
namespace {

constexpr std::chrono::milliseconds kResultDuration{6000};

bool isFailure(ArchiveFlowKind kind) {
  return kind != ArchiveFlowKind::archived && kind != ArchiveFlowKind::archivedAndRemoved;
}

void showResult(SnackBarHost& area, const QString& text, bool failure) {
  hideCurrentSnackBarUnlessFailure(area);
  if (failure) {
    (void)area.show({.message = text, .showCloseIcon = true, .persistent = true, .floating = true});
  } else {
    (void)area.show({.message = text, .duration = kResultDuration, .floating = true});
  }
}

}  // namespace

const SettableProvider<bool> archiveCommandRunningProvider(QStringLiteral("archiveCommandRunningProvider"), false);

MenuArchivePrompts::MenuArchivePrompts(QWidget* context, StateContainer& container, std::shared_ptr<FilePanels> panels)
    : context_(context), container_(container), panels_(std::move(panels)) {}

QFuture<std::optional<ArchiveChoice>> MenuArchivePrompts::chooseDate() {
  return ArchiveDialog::ask(context_.data(), container_);
}

QFuture<std::optional<QString>> MenuArchivePrompts::chooseFile() {
  return QtFuture::makeReadyFuture(panels_->pickSaveLocation(QStringLiteral("Archive.pvdb")));
}

QFuture<bool> MenuArchivePrompts::confirmReplace(const QString& path) {
  if (!context_) return QtFuture::makeReadyFuture(false);
  return confirmArchiveReplace(context_.data(), container_, path);
}

QFuture<bool> MenuArchivePrompts::confirmRemoval(const ArchivePlan& plan) {
  if (!context_) return QtFuture::makeReadyFuture(false);
  return confirmArchiveRemoval(context_.data(), container_, plan);
}

QString archiveResultText(const AppLocalizations& words, const ArchiveFlowResult& result) {
  switch (result.kind) {
    case ArchiveFlowKind::cancelled:
      return {};
    case ArchiveFlowKind::archived:
      return words.archiveResultArchived(result.outcome->written.transactionCount, result.outcome->written.path);
    case ArchiveFlowKind::archivedAndRemoved:
      return words.archiveResultRemoved(result.outcome->removal->removedCount, result.outcome->written.path);
    case ArchiveFlowKind::failed:
      return QStringLiteral("The archive could not be saved. Nothing was removed from this document.");
    case ArchiveFlowKind::notRemovedNoBackup:
      return QStringLiteral(
          "The archive was saved, but a backup of this document could not be made first, so nothing was removed.");
    case ArchiveFlowKind::notRemovedDocumentChanged:
      return QStringLiteral(
          "The archive was saved, but this document was closed or replaced meanwhile, so nothing was removed.");
    case ArchiveFlowKind::notRemovedBalance:
      return QStringLiteral("The archive was saved, but removing the transactions would have changed an account "
                            "balance, so nothing was removed.");
    case ArchiveFlowKind::notRemovedFailed:
      return QStringLiteral("The archive was saved, but removing the transactions failed, so nothing was removed.");
  }
  return {};
}

QFuture<void> runArchiveCommand(QWidget* context, StateContainer& container, std::shared_ptr<FilePanels> panels,
                                ArchiveFlowRunner flow) {
  if (container.read(archiveCommandRunningProvider)) return QtFuture::makeReadyFuture();
  container.set(archiveCommandRunningProvider, true);
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const QPointer<SnackBarHost> area = nearestSnackBarHost(context);
  auto prompts = std::make_shared<MenuArchivePrompts>(context, container, std::move(panels));
  QFuture<ArchiveFlowResult> run;
  try {
    run = flow(*prompts);
  } catch (...) {
    container.set(archiveCommandRunningProvider, false);
    return QtFuture::makeExceptionalFuture(std::current_exception());
  }
  return continueOn(run, [prompts, area, words, &container](const QFuture<ArchiveFlowResult>& done) {
    container.set(archiveCommandRunningProvider, false);
    // A flow cancelled with its manager (at exit) has nothing to tell.
    if (done.isCanceled() && failureOf(done) == nullptr) return;
    const ArchiveFlowResult result = done.result();
    const QString text = archiveResultText(*words, result);
    if (text.isEmpty() || !area) return;
    showResult(*area, text, isFailure(result.kind));
  });
}

QFuture<void> runArchiveFromMenu(QWidget* context, StateContainer& container) {
  return runArchiveCommand(context, container, std::make_shared<DialogFilePanels>(context),
                           [&container](ArchivePrompts& prompts) {
                             return runArchiveFlow(documentManagerOf(container), prompts);
                           });
}

}  // namespace pv
