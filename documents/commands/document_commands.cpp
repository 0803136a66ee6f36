#include "documents/commands/document_commands.h"

#include <QFileInfo>

#include <typeinfo>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/database_error.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/document_backups.h"
#include "documents/commands/file_panels.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"

namespace pv {
namespace {

template <class T>
void tell(const std::function<void(const QString&)>& callback, const T& text) {
  if (callback) callback(text);
}

// An empty or damaged document goes to its own callback, else to onError.
void tellEmpty(const OpenCallbacks& callbacks, const QString& path) {
  if (callbacks.onEmpty) return callbacks.onEmpty(path);
  tell(callbacks.onError, describeOpenFailure(std::make_exception_ptr(DocumentEmptyException(path)),
                                              QStringLiteral("open this document")));
}
void tellDamaged(const OpenCallbacks& callbacks, const QString& path, const std::exception_ptr& refusal) {
  const QString text = describeOpenFailure(refusal, QStringLiteral("open this document"));
  if (callbacks.onDamaged) return callbacks.onDamaged(path, text);
  tell(callbacks.onError, text);
}

}  // namespace

QString describeOpenFailure(const std::exception_ptr& failure, const QString& action) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    const std::type_info& type = typeid(error);
    if (type == typeid(DocumentMissingException)) {
      return QStringLiteral(
          "This document could not be found at its expected location. It may have been moved, renamed, or deleted, "
          "or its drive may be disconnected. Nothing was changed \u2014 try Open Recent or File \u25B8 Open to locate "
          "it, or check the drive or folder it used to be in.");
    }
    if (type == typeid(DocumentIsOpenException)) {
      return QStringLiteral(
          "You can't replace the document that is open now. Choose a different name, or close this document first.");
    }
    if (type == typeid(DocumentEmptyException)) {
      return QStringLiteral(
          "This document is empty: its file holds nothing. It can be started as a new document, or its latest "
          "backup restored.");
    }
    if (type == typeid(DocumentCorruptException)) {
      return QStringLiteral(
          "This document appears to be damaged and could not be opened safely. Use File \u25B8 Check Document, or "
          "restore a recent backup from Settings \u25B8 Backups.");
    }
    if (type == typeid(DocumentLockedException) || type == typeid(DocumentLockUnreadableException)) {
      return static_cast<const DocumentLockedException&>(error).message();
    }
    // The file's own faults: their sentence says what to do; trying again would not mend them.
    if (type == typeid(DocumentReadOnlyError) || type == typeid(DocumentNotAFileError)) return QString::fromUtf8(error.what());
    if (dynamic_cast<const DocumentDamagedError*>(&error) != nullptr) return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QStringLiteral("Couldn't ") + action + QStringLiteral(". ") + classifyFault(failure).message();
}

QFuture<void> openExistingDocument(DocumentManager& manager, const QString& path, OpenCallbacks callbacks) {
  const QFileInfo file(path);
  // An empty file is told as such whether or not key slots lie beside it: no
  // password opens a document that holds nothing.
  if (file.isFile() && file.size() == 0) {
    tellEmpty(callbacks, path);
    return QtFuture::makeReadyFuture();
  }
  if (QFileInfo::exists(DocumentBackupService::sidecarPath(path))) {
    tell(callbacks.onNeedsPassword, path);
    return QtFuture::makeReadyFuture();
  }
  return continueOn(manager.openDocument(path), [callbacks, path](QFuture<void> opened) {
    try {
      rethrowIfFailed(opened);
    } catch (const DocumentRequiresPasswordException&) {
      // Key slots the open put back in place after an interrupted step.
      tell(callbacks.onNeedsPassword, path);
    } catch (const DocumentEmptyException&) {
      tellEmpty(callbacks, path);
    } catch (const DocumentCorruptException&) {
      tellDamaged(callbacks, path, std::current_exception());
    } catch (const DocumentDamagedError&) {
      tellDamaged(callbacks, path, std::current_exception());
    } catch (const DocumentLockedException& refused) {
      if (refused.livenessUnknown()) {
        tell(callbacks.onLockUncertain, path);
      } else {
        tell(callbacks.onError, describeOpenFailure(std::current_exception(), QStringLiteral("open this document")));
      }
    } catch (...) {
      tell(callbacks.onError, describeOpenFailure(std::current_exception(), QStringLiteral("open this document")));
    }
  });
}

QFuture<void> pickOpenDocument(DocumentManager& manager, FilePanels& panels, OpenCallbacks callbacks) {
  const std::optional<QString> path = panels.pickFileToOpen();
  if (!path.has_value()) return QtFuture::makeReadyFuture();
  return openExistingDocument(manager, *path, std::move(callbacks));
}

QFuture<void> pickNewDocument(DocumentManager& manager, FilePanels& panels,
                              std::function<void(const QString& text)> onError) {
  const std::optional<QString> path = panels.pickSaveLocation(QStringLiteral("Untitled.pvdb"));
  if (!path.has_value()) return QtFuture::makeReadyFuture();
  QFuture<void> created;
  try {
    created = manager.newDocument(*path);
  } catch (...) {
    tell(onError, describeOpenFailure(std::current_exception(), QStringLiteral("create a new document")));
    return QtFuture::makeReadyFuture();
  }
  return continueOn(created, [onError](QFuture<void> done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      tell(onError, describeOpenFailure(std::current_exception(), QStringLiteral("create a new document")));
    }
  });
}

QFuture<void> restoreLatestBackup(DocumentManager& manager, DocumentBackups& backups, const QString& path,
                                  OpenCallbacks callbacks) {
  const std::vector<BackupEntry> entries = backups.list(path);
  if (entries.empty()) {
    tell(callbacks.onError, QStringLiteral("This document has no backup to restore."));
    return QtFuture::makeReadyFuture();
  }
  const QString latest = entries.front().path;
  const bool sealed = QFileInfo::exists(DocumentBackupService::sidecarPath(latest));
  if (!sealed && !DocumentBackups::quickCheckOk(latest)) {
    tell(callbacks.onError, QStringLiteral("The latest backup of this document is damaged too, so it was not restored."));
    return QtFuture::makeReadyFuture();
  }
  try {
    backups.restore(latest, path);
  } catch (...) {
    tell(callbacks.onError, describeOpenFailure(std::current_exception(), QStringLiteral("restore the backup")));
    return QtFuture::makeReadyFuture();
  }
  // Damaged still, the restored file is told, not offered the same backup again.
  callbacks.onDamaged = nullptr;
  return openExistingDocument(manager, path, std::move(callbacks));
}

QString ensurePvdbExtension(const QString& path) {
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  return path + QStringLiteral(".pvdb");
}

std::optional<QString> resolveJoinDestinationPath(FilePanels& panels, const QString& suggestedName) {
  return panels.pickSaveLocation(suggestedName);
}

}  // namespace pv
