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

QString DocumentLockedException::toString() const { return textForm(path_, heldByHost_, livenessUnknown_); }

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

}  // namespace pv
