// The four dialogs the menu bar shows for the document layer: the choice to
// detach a file from its cloud document, the offer to open a document whose
// lock holder could not be checked, and the one-time notices of a document
// last used by a newer version and of numbers written with other marks.
// Each is handed the widget it shows over and decides for itself whether it
// may show now. UI thread only; its futures finish on the application's
// thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/commands/document_commands.h"

class QWidget;

namespace pv {

class AppDatabase;
class AppLocalizations;
class DocumentBackups;
class DocumentManager;
class DocumentRegistry;
class StateContainer;
struct NumberFormatNoticeContent;

// The widget is alive and shown.
[[nodiscard]] bool isOnScreen(const QWidget* context);
// Shown, and no dialog or page of the application lies above its window.
[[nodiscard]] bool isTopmost(const QWidget* context);
// A failure no caller handles: to the error boundary's reporter.
void passToErrorBoundary(const std::exception_ptr& failure);

// Only its buttons close it. True when the file was detached: its cloud
// identity and its side of the device binding cleared. False when the user
// keeps syncing, or when `stillActive` says no when the user detaches. A
// failure while detaching leaves the dialog open and goes to the error
// boundary.
QFuture<bool> offerDetachChoice(QWidget* context, const QString& body, std::shared_ptr<AppDatabase> database,
                                const QString& documentUid, std::shared_ptr<DocumentRegistry> registry,
                                std::function<bool()> stillActive = {});

// "Open Anyway" opens `path` taking over the lock whose holder could not be
// checked; a failure goes to `onError` as its sentence. Finishes when done.
QFuture<void> offerLockUncertainRetry(QWidget* context, DocumentManager& manager,
                                      std::function<void(const QString& text)> onError, const QString& path);

// A document that could not be opened, and may take back its latest backup:
// an empty file (no damaged text) or one refused as damaged.
struct UnopenedDocument {
  QString path;
  std::optional<QString> damagedText;  // the sentence of the refusal
};

// The choice for an unopened document: "Restore Latest Backup" (shown when
// it has a backup) puts that backup in its place and opens it; an empty
// document also offers "Start as New Document", which makes a new document
// in its place. Finishes when done.
QFuture<void> offerBackupChoice(QWidget* context, DocumentManager& manager, DocumentBackups& backups,
                                OpenCallbacks callbacks, const UnopenedDocument& document);

// What a document opened with a newer schema tells once.
struct DowngradeNoticeShown {
  std::shared_ptr<AppDatabase> database;
  QString text;
  int version = 0;
  // Records that the notice was shown; not waited for, failures ignored.
  std::function<QFuture<void>()> markShown;
};
// Shows the notice over `context` once no other dialog lies above it, and
// only while `finding.database` is still the open document's.
void showDowngradeNotice(QWidget* context, StateContainer& container, DowngradeNoticeShown finding);

// Shows the number-format notice once no other dialog lies above `context`,
// unless it is on screen already or the marks in force are the default ones.
void showNumberFormatNotice(QWidget* context, StateContainer& container);
// Its paragraphs in order; the third only with the three thousand-examples.
[[nodiscard]] std::vector<QString> numberFormatNoticeLines(const AppLocalizations& l10n,
                                                           const NumberFormatNoticeContent& content);

}  // namespace pv
