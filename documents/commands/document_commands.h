// The user-level commands that open and create documents, and the one
// function that turns any failure of an open into the sentence shown. They
// hold no state: the menu bar, the welcome page, the launch restore and the
// unlock dialog all call the manager through them, so every path that opens
// a document answers failures in the same words. Their futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace pv {

class DocumentBackups;
class DocumentManager;
class FilePanels;

// What the caller is told.
struct OpenCallbacks {
  std::function<void(const QString& text)> onError;         // a failure sentence
  std::function<void(const QString& path)> onLockUncertain;  // the lock holder could not be checked
  std::function<void(const QString& path)> onNeedsPassword;  // an encrypted document
  // An existing file that holds nothing; without it, onError is told.
  std::function<void(const QString& path)> onEmpty;
  // A file refused as damaged, with the sentence; without it, onError is told.
  std::function<void(const QString& path, const QString& text)> onDamaged;
};

// The sentence for a failure of `action` ("open this document", "create a
// new document", "save a copy", ...). Matches the exact type.
[[nodiscard]] QString describeOpenFailure(const std::exception_ptr& failure, const QString& action);

// The open panel, then openExistingDocument on the file picked; cancelling
// does nothing. The future never fails.
QFuture<void> pickOpenDocument(DocumentManager& manager, FilePanels& panels, OpenCallbacks callbacks);
// The save panel with "Untitled.pvdb", then newDocument on the location.
QFuture<void> pickNewDocument(DocumentManager& manager, FilePanels& panels,
                              std::function<void(const QString& text)> onError);
// An encrypted document goes to onNeedsPassword unopened, and so does one
// that the open finds encrypted once it has settled an interrupted step;
// otherwise opens it, telling every failure to one of the callbacks. Never
// fails.
QFuture<void> openExistingDocument(DocumentManager& manager, const QString& path, OpenCallbacks callbacks);

// For a document that could not be opened: puts its latest backup in its
// place, with exactly that backup's key slots, then opens it as
// openExistingDocument does. A plain backup that is not a sound database is
// not restored; with no backup, or one that cannot be put in place, onError
// is told and the file stays as it was. Never fails.
QFuture<void> restoreLatestBackup(DocumentManager& manager, DocumentBackups& backups, const QString& path,
                                  OpenCallbacks callbacks);

// The path with ".pvdb" when it has no extension; any other is kept.
[[nodiscard]] QString ensurePvdbExtension(const QString& path);
// The save panel with the suggested name; none when cancelled.
[[nodiscard]] std::optional<QString> resolveJoinDestinationPath(FilePanels& panels, const QString& suggestedName);

}  // namespace pv
