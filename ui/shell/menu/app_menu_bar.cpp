#include "ui/shell/menu/app_menu_bar.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "core/clock.h"
#include "core/future_watch.h"
#include "documents/commands/document_commands.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "documents/backups/backups_state.h"
#include "documents/documents_state.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_state.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "documents/post_open/post_open_notices.h"
#include "documents/recents/document_meta.h"
#include "ui/documents/encryption/unlock_document_dialog.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/navigation/destination_ids.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/shell_values.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations_en.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "ui/shell/about/about_dialog.h"
#include "ui/shell/menu/menu_model.h"
#include "ui/shell/menu/menu_prompts.h"

namespace pv {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFailureDuration{4000};
constexpr milliseconds kUndoDuration{5000};

// Runs `flow` over the context; none, so that the item is disabled, when
// no flow was given.
std::function<void()> flowAction(const std::function<void(QWidget*)>& flow, QWidget* context) {
  if (!flow) return {};
  return [flow, context] { flow(context); };
}

const QString kImportUnavailable = QStringLiteral("Import is not available in this build.");

}  // namespace

AppMenuBar::AppMenuBar(StateContainer& container, QWidget* context, std::shared_ptr<FilePanels> panels,
                       MenuFlows flows)
    : QObject(context), container_(container), context_(context), panels_(std::move(panels)), flows_(std::move(flows)) {
  setObjectName(QStringLiteral("appMenuBar"));
  // Each reacts to changes from now on, not to a value set before.
  listeners_.push_back(container.listen(documentOpenErrorProvider,
                                        [this](const std::optional<QString>*, const std::optional<QString>& text) {
                                          if (!text.has_value()) return;
                                          const QString shown = *text;
                                          container_.set(documentOpenErrorProvider, std::optional<QString>());
                                          showFloating(shown, std::nullopt, {}, kFailureDuration, true);
                                        }));
  listeners_.push_back(container.listen(pendingUnlockPathProvider,
                                        [this](const std::optional<QString>*, const std::optional<QString>& path) {
                                          if (!path.has_value()) return;
                                          const QString asked = *path;
                                          container_.set(pendingUnlockPathProvider, std::optional<QString>());
                                          showUnlock(asked);
                                        }));
  listeners_.push_back(container.listen(pendingLockUncertainPathProvider,
                                        [this](const std::optional<QString>*, const std::optional<QString>& path) {
                                          if (!path.has_value()) return;
                                          const QString asked = *path;
                                          container_.set(pendingLockUncertainPathProvider, std::optional<QString>());
                                          showLockUncertain(asked);
                                        }));
  listeners_.push_back(container.listen(pendingEmptyDocumentPathProvider,
                                        [this](const std::optional<QString>*, const std::optional<QString>& path) {
                                          if (!path.has_value()) return;
                                          const QString asked = *path;
                                          container_.set(pendingEmptyDocumentPathProvider, std::optional<QString>());
                                          showBackupChoice(UnopenedDocument{asked, std::nullopt});
                                        }));
  listeners_.push_back(container.listen(
      pendingDamagedDocumentProvider, [this](const std::optional<DamagedDocument>*, const std::optional<DamagedDocument>& told) {
        if (!told.has_value()) return;
        const DamagedDocument asked = *told;
        container_.set(pendingDamagedDocumentProvider, std::optional<DamagedDocument>());
        // Without a backup there is nothing to offer: the sentence is shown.
        if (container_.read(backupServiceProvider)->list(asked.path).empty()) {
          container_.set(documentOpenErrorProvider, std::optional(asked.text));
        } else {
          showBackupChoice(UnopenedDocument{asked.path, asked.text});
        }
      }));
  listeners_.push_back(container.listen(
      undoProvider, [this](const std::shared_ptr<const UndoEntry>*, const std::shared_ptr<const UndoEntry>& entry) {
        if (entry != nullptr) offerUndo();
      }));
  listeners_.push_back(
      container.listen(numberFormatNoticeDueProvider, [this](const AsyncValue<bool>*, const AsyncValue<bool>& due) {
        if (const bool* value = due.dataOrNull(); value != nullptr && *value && isOnScreen(context_)) {
          showNumberFormatNotice(context_, container_);
        }
      }));
  listeners_.push_back(container.listen(
      downgradeNoticeProvider,
      [this](const AsyncValue<std::optional<DowngradeNotice>>*, const AsyncValue<std::optional<DowngradeNotice>>& found) {
        const auto* finding = found.dataOrNull();
        if (finding == nullptr || !finding->has_value() || !isOnScreen(context_)) return;
        const DowngradeNotice notice = **finding;
        showDowngradeNotice(DowngradeNoticeShown{notice.db, notice.text, static_cast<int>(notice.version),
                                                 [notice] { return markDowngradeNoticeShown(notice); }});
      }));
  listeners_.push_back(container.listen(
      sameDeviceDuplicateProvider, [this](const AsyncValue<std::optional<SameDeviceDuplicate>>*,
                                          const AsyncValue<std::optional<SameDeviceDuplicate>>& found) {
        const auto* finding = found.dataOrNull();
        if (finding != nullptr && finding->has_value()) duplicateFound(**finding);
      }));
  listeners_.push_back(container.listen(recentDocumentsProvider,
                                        [this](const AsyncValue<std::vector<DocumentMeta>>*,
                                               const AsyncValue<std::vector<DocumentMeta>>& list) {
                                          // Told while the list is being made: kept, not read back.
                                          const auto* known = list.dataOrNull();
                                          recents_ = known != nullptr ? *known : std::vector<DocumentMeta>();
                                          rebuild();
                                        },
                                        true));
  context->installEventFilter(this);
  install();
}

AppMenuBar::~AppMenuBar() = default;

QMainWindow* AppMenuBar::mainWindow() const {
  for (QWidget* up = context_->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* window = qobject_cast<QMainWindow*>(up)) return window;
  }
  return nullptr;
}

QMenuBar* AppMenuBar::installedBar() const { return installedOn_ != nullptr ? installedOn_->menuBar() : nullptr; }

namespace {

// SnackBarHost has no meta-object of its own: found by name and type.
SnackBarHost* messageAreaOf(QWidget* window) {
  if (window == nullptr) return nullptr;
  for (QWidget* each : window->findChildren<QWidget*>(QStringLiteral("messageArea"), Qt::FindDirectChildrenOnly)) {
    if (auto* host = dynamic_cast<SnackBarHost*>(each)) return host;
  }
  return nullptr;
}

}  // namespace

SnackBarHost* AppMenuBar::messageArea() const { return messageAreaOf(installedOn_); }

bool AppMenuBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == context_ && event->type() == QEvent::ParentChange) install();
  return QObject::eventFilter(watched, event);
}

void AppMenuBar::install() {
  QMainWindow* window = mainWindow();
  if (window == nullptr || window == installedOn_) return;
  installedOn_ = window;
  if (messageAreaOf(window) == nullptr) {
    auto* host = new SnackBarHost(window, std::make_shared<SystemClock>());
    host->setObjectName(QStringLiteral("messageArea"));
  }
  rebuild();
}

FilePanels& AppMenuBar::panels() {
  if (!panels_) panels_ = std::make_shared<DialogFilePanels>(context_->window());
  return *panels_;
}

void AppMenuBar::rebuild() {
  if (installedOn_ == nullptr) return;

  StateContainer& container = container_;
  const auto callbacks = [this] { return openCallbacks(); };

  MenuActions actions;
  actions.newDocument = [this, callbacks] {
    (void)pickNewDocument(documentManagerOf(container_), panels(), callbacks().onError);
  };
  actions.openDocument = [this, callbacks] {
    (void)pickOpenDocument(documentManagerOf(container_), panels(), callbacks());
  };
  actions.openRecent = [this, callbacks](const DocumentMeta& entry) {
    (void)openExistingDocument(documentManagerOf(container_), entry.path, callbacks());
  };
  actions.saveCopy = [this] { saveAs(); };
  actions.archive = flowAction(flows_.archive, context_);
  actions.import = flowAction(flows_.import, context_);
  actions.checkDocument = flowAction(flows_.checkDocument, context_);
  actions.loanCalculator = flowAction(flows_.loanCalculator, context_);
  actions.savingsCalculator = flowAction(flows_.savingsCalculator, context_);
  actions.mortgageCalculator = flowAction(flows_.mortgageCalculator, context_);
  actions.goTo = [&container](DestinationId id) { (void)goToDestination(container, id); };
  actions.closeDocument = [this] { (void)documentManagerOf(container_).closeDocument(); };

  QPointer<QMainWindow> window(installedOn_);
  PlatformMenuActions platform;
  platform.about = [window, &container] {
    if (window) (void)showAbout(window, container);
  };
  platform.quit = [] { QCoreApplication::quit(); };
  platform.minimiseWindow = [window] {
    if (window) window->showMinimized();
  };
  platform.zoomWindow = [window] {
    if (!window) return;
    if (window->isMaximized()) {
      window->showNormal();
    } else {
      window->showMaximized();
    }
  };
  buildPlatformMenus(*installedOn_->menuBar(), loftdeskMenuModel(true, AppLocalizationsEn(), actions, recents_),
                     platform);
  // Without an import screen the item stays in its place, disabled, and
  // says why.
  if (!flows_.import) {
    if (auto* import = installedOn_->menuBar()->findChild<QAction*>(QStringLiteral("file.import"))) {
      import->setToolTip(kImportUnavailable);
      for (QObject* owner : import->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) menu->setToolTipsVisible(true);
      }
    }
  }
}

void AppMenuBar::showFloating(const QString& text, std::optional<QString> actionLabel, std::function<void()> onAction,
                              milliseconds duration, bool failure) {
  SnackBarHost* host = messageArea();
  if (host == nullptr) return;
  hideCurrentSnackBarUnlessFailure(*host);
  SnackBarContent content;
  content.message = text;
  content.actionLabel = std::move(actionLabel);
  content.onAction = std::move(onAction);
  content.floating = true;
  content.outlivesPage = true;  // the menu's, not a page's
  if (failure) {
    content.showCloseIcon = true;
    content.persistent = true;
    content.duration = kFailureDuration;
  } else {
    content.duration = duration;
  }
  (void)host->show(content);
}

void AppMenuBar::saveAs() {
  const std::optional<QString> path = panels().pickSaveLocation(QStringLiteral("Pennyvane.pvdb"));
  if (!path.has_value()) return;
  QFuture<bool> copied;
  try {
    copied = documentManagerOf(container_).saveAsCopy(*path);
  } catch (...) {
    passToErrorBoundary(std::current_exception());
    return;
  }
  const QString target = *path;
  copyFlowRunning_ = true;
  // The copy finishes on the document's worker: watched from here.
  whenFinished(this, copied, [this, target](const QFuture<bool>& done) {
    try {
      if (!done.result()) {  // the open database is being closed
        copyFlowEnded(nullptr);
        return;
      }
    } catch (const DocumentIsOpenException&) {
      copyFlowEnded(nullptr);
      container_.set(documentOpenErrorProvider,
                     std::optional(describeOpenFailure(std::current_exception(), QStringLiteral("save a copy"))));
      return;
    } catch (...) {
      copyFlowEnded(nullptr);
      passToErrorBoundary(std::current_exception());
      return;
    }
    afterCopy(target);
  });
}

void AppMenuBar::copyFlowEnded(const std::shared_ptr<AppDatabase>& copy) {
  copyFlowRunning_ = false;
  if (copy != nullptr) copyAsked_ = copy;
  if (std::unique_ptr<SameDeviceDuplicate> held = std::move(heldDuplicate_)) duplicateFound(*held);
}

void AppMenuBar::duplicateFound(const SameDeviceDuplicate& finding) {
  if (copyFlowRunning_) {
    heldDuplicate_ = std::make_unique<SameDeviceDuplicate>(finding);
    return;
  }
  const std::shared_ptr<AppDatabase> asked = copyAsked_.lock();
  if (asked != nullptr && asked == finding.db) return;
  offerDuplicateDetach(finding.db, finding.documentUid, finding.otherPath);
}

void AppMenuBar::afterCopy(const QString& path) {
  const std::shared_ptr<AppDatabase> database = container_.read(documentManagerProvider).database;
  const std::shared_ptr<DocumentRegistry> registry = container_.read(documentManagerServicesProvider)->registry;
  const auto saved = [this, path, database] {
    // Saved under another name, perhaps detached: the sync values read the
    // document's cloud uid again.
    refreshSyncDocumentProviders(container_);
    copyFlowEnded(database);
    if (isOnScreen(context_)) showFloating(AppLocalizationsEn().shellSavedCopy(path));
  };
  if (database == nullptr || registry == nullptr) {
    saved();
    return;
  }
  // The uid is read on the document's worker: watched from here.
  whenFinished(this, registry->readLocalDocumentUid(*database),
               [this, database, registry, saved](const QFuture<std::optional<QString>>& read) {
                 try {
                   if (const std::exception_ptr failure = failureOf(read)) std::rethrow_exception(failure);
                   if (!holdsValue(read)) return;
                   const std::optional<QString> uid = read.result();
                   if (!uid.has_value() || uid->isEmpty() || !isOnScreen(context_)) {
                     saved();
                     return;
                   }
                   (void)thenOn(this,
                                offerDetachChoice(context_,
                                                  QStringLiteral("This new file is a copy of a document that syncs to "
                                                                 "the cloud — both files will share the same synced "
                                                                 "data unless you detach the copy."),
                                                  database, *uid, registry),
                                [saved](bool) { saved(); });
                 } catch (...) {
                   copyFlowEnded(database);
                   passToErrorBoundary(std::current_exception());
                 }
               });
}

void AppMenuBar::showUnlock(const QString& path) {
  const std::optional<LaunchCoverToken> token = container_.read(pendingUnlockOwnerTokenProvider);
  container_.set(pendingUnlockOwnerTokenProvider, std::optional<LaunchCoverToken>());
  StateContainer& container = container_;
  const auto release = [&container, token] {
    lowerLaunchCover(container);
    releaseLaunchFileCoverOwner(container, token);
  };
  try {
    auto* dialog = new UnlockDocumentDialog(container_, path, context_->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    QObject::connect(dialog, &QDialog::finished, this, [release] { release(); });
    dialog->show();
  } catch (...) {
    release();
    passToErrorBoundary(std::current_exception());
  }
}

// An open outlives the menu bar that started it: what it tells after the
// menu bar (and the container it shows) went is dropped.
OpenCallbacks AppMenuBar::openCallbacks() {
  StateContainer* const held = &container_;
  const QPointer<AppMenuBar> alive(this);
  OpenCallbacks made;
  made.onError = [held, alive](const QString& text) {
    if (alive) held->set(documentOpenErrorProvider, std::optional(text));
  };
  made.onLockUncertain = [held, alive](const QString& path) {
    if (alive) held->set(pendingLockUncertainPathProvider, std::optional(path));
  };
  made.onNeedsPassword = [held, alive](const QString& path) {
    if (alive) held->set(pendingUnlockPathProvider, std::optional(path));
  };
  made.onEmpty = [held, alive](const QString& path) {
    if (alive) held->set(pendingEmptyDocumentPathProvider, std::optional(path));
  };
  made.onDamaged = [held, alive](const QString& path, const QString& text) {
    if (alive) held->set(pendingDamagedDocumentProvider, std::optional(DamagedDocument{path, text}));
  };
  return made;
}

void AppMenuBar::showBackupChoice(const UnopenedDocument& document) {
  OpenCallbacks callbacks = openCallbacks();
  // The choice is made once: a restored file that is still damaged is told.
  callbacks.onEmpty = nullptr;
  callbacks.onDamaged = nullptr;
  try {
    whenFinished(this,
                 offerBackupChoice(context_->window(), documentManagerOf(container_),
                                   *container_.read(backupServiceProvider), std::move(callbacks), document),
                 [](const QFuture<void>& done) {
                   if (const std::exception_ptr failure = failureOf(done)) passToErrorBoundary(failure);
                 });
  } catch (...) {
    passToErrorBoundary(std::current_exception());
  }
}

void AppMenuBar::showLockUncertain(const QString& path) {
  const std::optional<LaunchCoverToken> token = container_.read(pendingLockUncertainOwnerTokenProvider);
  container_.set(pendingLockUncertainOwnerTokenProvider, std::optional<LaunchCoverToken>());
  StateContainer& container = container_;
  const auto release = [&container, token] {
    lowerLaunchCover(container);
    releaseLaunchFileCoverOwner(container, token);
  };
  try {
    const auto onError = [&container](const QString& text) {
      container.set(documentOpenErrorProvider, std::optional(text));
    };
    whenFinished(this, offerLockUncertainRetry(context_->window(), documentManagerOf(container_), onError, path),
                 [release](const QFuture<void>& done) {
                   release();
                   if (const std::exception_ptr failure = failureOf(done)) passToErrorBoundary(failure);
                 });
  } catch (...) {
    release();
    passToErrorBoundary(std::current_exception());
  }
}

void AppMenuBar::offerUndo() {
  UndoStack& stack = container_.controller(undoProvider);
  const std::shared_ptr<const UndoEntry> entry = container_.read(undoProvider);
  if (entry == nullptr) return;
  stack.clear();
  QPointer<AppMenuBar> self(this);
  showFloating(
      entry->singleUndoLabel, QStringLiteral("Undo"),
      [self, &stack] {
        (void)stack.undoLast([self] {
          if (self) self->showFloating(QStringLiteral("Nothing was undone."));
        });
      },
      kUndoDuration);
}

void AppMenuBar::showDowngradeNotice(DowngradeNoticeShown finding) {
  pv::showDowngradeNotice(context_, container_, std::move(finding));
}

void AppMenuBar::offerDuplicateDetach(std::shared_ptr<AppDatabase> database, const QString& documentUid,
                                      const QString& otherPath) {
  const auto stillActive = [this, database] {
    return isOnScreen(context_) && database != nullptr && container_.read(documentManagerProvider).database == database;
  };
  if (!stillActive()) return;
  const std::shared_ptr<DocumentRegistry> registry = container_.read(documentManagerServicesProvider)->registry;
  if (registry == nullptr) return;
  // A detached copy has no cloud uid any more: the sync values follow.
  (void)thenOn(this,
               offerDetachChoice(context_, AppLocalizationsEn().shellDetachDuplicateBody(otherPath),
                                 std::move(database), documentUid, registry, stillActive),
               [this](bool detached) {
                 if (detached) refreshSyncDocumentProviders(container_);
               });
}

}  // namespace pv
