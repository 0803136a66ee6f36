#include "cloud/sync/apply_outcome.h"

#include "core/error.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"
#include "database/schema/table.h"

namespace pv {

QString toString(ApplyKind kind) {
  switch (kind) {
    case ApplyKind::applied:
      return QStringLiteral("ApplyKind.applied");
    case ApplyKind::noop:
      return QStringLiteral("ApplyKind.noop");
    case ApplyKind::parked:
      return QStringLiteral("ApplyKind.parked");
  }
  return {};
}

QString toString(NoopReason reason) {
  switch (reason) {
    case NoopReason::fixedRecordIgnored:
      return QStringLiteral("NoopReason.fixedRecordIgnored");
    case NoopReason::identical:
      return QStringLiteral("NoopReason.identical");
    case NoopReason::lwwLost:
      return QStringLiteral("NoopReason.lwwLost");
    case NoopReason::tieKeptLocal:
      return QStringLiteral("NoopReason.tieKeptLocal");
    case NoopReason::tombstoneAlreadyApplied:
      return QStringLiteral("NoopReason.tombstoneAlreadyApplied");
    case NoopReason::tombstoneOfNothing:
      return QStringLiteral("NoopReason.tombstoneOfNothing");
  }
  return {};
}

ApplyOutcome ApplyOutcome::applied(qint64 stampSecs) {
  ApplyOutcome outcome(ApplyKind::applied);
  outcome.stamp_ = stampSecs;
  return outcome;
}

ApplyOutcome ApplyOutcome::noop(NoopReason reason) {
  ApplyOutcome outcome(ApplyKind::noop);
  outcome.reason_ = reason;
  return outcome;
}

ApplyOutcome ApplyOutcome::parked(QString parkReason) {
  ApplyOutcome outcome(ApplyKind::parked);
  outcome.parkReason_ = std::move(parkReason);
  return outcome;
}

ApplyOutcome ApplyOutcome::withResend(bool deleted, std::optional<qint64> stampSecs) const {
  ApplyOutcome copy = *this;
  copy.resend_ = true;
  copy.deleted_ = deleted;
  copy.stampSecs_ = stampSecs;
  return copy;
}

QString ApplyOutcome::toString() const {
  QString text = QStringLiteral("ApplyOutcome(") + pv::toString(kind_);
  if (stamp_) text += QStringLiteral(", stamp: ") + QString::number(*stamp_);
  if (reason_) text += QStringLiteral(", ") + pv::toString(*reason_);
  if (parkReason_) text += QStringLiteral(", ") + *parkReason_;
  return text + u')';
}

std::optional<qint64> localIdOfUid(Connection& connection, const QString& table, const QString& uid) {
  // The name goes into the statement's text, so only the fixed names pass.
  if (!isSyncableTable(table.toStdString())) throw ArgumentError("table", "must be a synchronised table");
  CachedStatement statement =
      connection.prepareCached(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE uid = ?"));
  statement->bind(1, uid);
  if (!statement->step()) return std::nullopt;
  return statement->row().integer(0);
}

void notifyTableWrite(AppDatabase& db, Connection& connection, const QString& table) {
  connection.noteWritten(db.tableNamed(table).sqlName());
}

}  // namespace pv
