#include "documents/lock/document_locked_exception.h"

namespace pv {
namespace {

QString textForm(const QString& path, const std::optional<QString>& host, bool livenessUnknown) {
  return QStringLiteral("DocumentLockedException(") + path + QStringLiteral(", heldByHost: ") +
         host.value_or(QStringLiteral("null")) + QStringLiteral(", livenessUnknown: ") +
         (livenessUnknown ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

}  // namespace

DocumentLockedException::DocumentLockedException(QString path, std::optional<QString> heldByHost, bool livenessUnknown)
    : Error(textForm(path, heldByHost, livenessUnknown).toStdString()),
      path_(std::move(path)),
      heldByHost_(std::move(heldByHost)),
      livenessUnknown_(livenessUnknown) {}

DocumentLockedException::DocumentLockedException(const std::string& textForm, QString path)
    : Error(textForm), path_(std::move(path)), livenessUnknown_(false) {}

QString DocumentLockedException::toString() const { return QString::fromStdString(what()); }

QString DocumentLockedException::message() const {
  if (heldByHost_.has_value()) {
    return QStringLiteral("This document is open on another computer (") + *heldByHost_ +
           QStringLiteral(
               "). Close it there first, or choose a different document — Pennyvane cannot safely "
               "tell whether that lock is stale from here.");
  }
  if (livenessUnknown_) {
    return QStringLiteral(
        "Pennyvane found a record of this document being open, but couldn't check whether that process is "
        "still running on this machine (the process check itself failed here). If you're sure it isn't open "
        "anywhere else, choose \"Open Anyway\" to continue.");
  }
  return QStringLiteral(
      "This document is already open (in this app or another window). Close it there first, or choose a "
      "different document.");
}

DocumentLockUnreadableException::DocumentLockUnreadableException(QString path)
    : DocumentLockedException(
          (QStringLiteral("DocumentLockUnreadableException(") + path + QLatin1Char(')')).toStdString(), path) {}

QString DocumentLockUnreadableException::message() const {
  return QStringLiteral(
      "Pennyvane can't verify this file is closed: it couldn't read it as a document (it may be encrypted, damaged, "
      "or another kind of file), so it couldn't check whether another program has it open. Nothing was changed "
      "\u2014 choose a different name, or, if you're sure it isn't open anywhere else, move the file away first.");
}

}  // namespace pv
