#include "documents/doctor/sync_records.h"

#include <nlohmann/json.hpp>

#include <string>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/dates_correction.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

const std::string kChildrenMember = "$children";
constexpr qint64 kLengthPrefixBytes = 4;

constexpr QLatin1StringView kReportSeen{"dates.reportSeen"};

QString longestTextMember(const nlohmann::ordered_json& row) {
  QString longest;
  qsizetype longestLength = -1;
  for (const auto& [name, value] : row.items()) {
    if (!value.is_string()) continue;
    const qsizetype length = QString::fromStdString(value.get<std::string>()).size();
    if (length > longestLength) {
      longest = QString::fromStdString(name);
      longestLength = length;
    }
  }
  return longest;
}

std::optional<qint64> transactionIdOfUid(Connection& connection, const QString& uid) {
  Statement select = connection.prepare(R"(SELECT "id" FROM "transactions" WHERE "uid" = ? LIMIT 1)");
  select.bind(1, uid);
  if (!select.step()) return std::nullopt;
  return select.row().integer(0);
}

}  // namespace

SyncRecordWire::~SyncRecordWire() = default;

std::vector<OversizeSyncRecord> measureOversizeRecords(
    const std::vector<PendingChange>& queued,
    const std::function<std::optional<nlohmann::ordered_json>(const QString&, const QString&)>& readRow,
    const std::function<qint64(const QString&, const nlohmann::ordered_json&)>& payloadBytes,
    const std::function<std::optional<qint64>(const QString&)>& transactionIdOf) {
  std::vector<OversizeSyncRecord> oversize;
  for (const PendingChange& change : queued) {
    if (change.deletedAt) continue;
    std::optional<nlohmann::ordered_json> row;
    try {
      row = readRow(change.recordType, change.recordUid);
    } catch (const WireParentUnavailable&) {
      continue;
    }
    if (!row) continue;
    // The push sends a large record without its split lines and tags.
    if (row->contains(kChildrenMember) && payloadBytes(change.recordType, *row) + kLengthPrefixBytes > kChildrenDropBytes) {
      row->erase(kChildrenMember);
    }
    if (payloadBytes(change.recordType, *row) <= kLargestSyncPayloadBytes) continue;
    OversizeSyncRecord record{change.recordType, longestTextMember(*row), std::nullopt};
    if (change.recordType == "Transaction"_L1) record.transactionId = transactionIdOf(change.recordUid);
    oversize.push_back(std::move(record));
  }
  return oversize;
}

QFuture<std::vector<OversizeSyncRecord>> findOversizeSyncRecords(AppDatabase& db,
                                                                 std::shared_ptr<SyncRecordWire> wire) {
  if (!wire) return QtFuture::makeReadyFuture(std::vector<OversizeSyncRecord>{});
  AppDatabase* database = &db;
  return db.run<std::vector<OversizeSyncRecord>>([database, wire](Connection& connection) {
    return measureOversizeRecords(
        readPendingChanges(connection, database->pendingChanges()),
        [&](const QString& type, const QString& uid) { return wire->readRowForPush(connection, type, uid, true); },
        [&](const QString& type, const nlohmann::ordered_json& row) { return wire->payloadBytes(type, row); },
        [&](const QString& uid) { return transactionIdOfUid(connection, uid); });
  });
}

DatesReport readDatesReport(AppDatabase& db, Connection& connection) {
  const auto setting = [&](QLatin1StringView key) { return readSetting(connection, db.settings(), QString(key)); };
  const std::optional<DatesCorrectionMarker> marker =
      DatesCorrectionMarker::parse(setting(settingKeys::kDatesCorrection));
  DatesReport report;
  report.notTold = (marker ? marker->notTold : 0) + counterOfText(setting(settingKeys::kDatesIngestedNotTold));
  report.corrected = marker ? marker->shownChanged : 0;
  report.nowKept = (marker ? marker->nowKept : 0) + counterOfText(setting(settingKeys::kDatesIngestedNow));
  if (report.nowKept < 1 || (report.corrected < 1 && documentNeverConnectedToSync(connection))) report.nowKept = 0;
  if (report.notTold < 0) report.notTold = 0;
  if (report.corrected < 0) report.corrected = 0;
  if (report.isEmpty()) return {};
  report.key = (marker ? marker->at : QString()) + u'|' + QString::number(report.notTold) + u'|' +
               QString::number(report.corrected) + u'|' + QString::number(report.nowKept);
  return report;
}

QFuture<DatesReport> readDatesReport(AppDatabase& db) {
  AppDatabase* database = &db;
  return db.run<DatesReport>([database](Connection& connection) { return readDatesReport(*database, connection); });
}

QFuture<DatesReport> unseenDatesReport(AppDatabase& db) {
  AppDatabase* database = &db;
  return db.run<DatesReport>([database](Connection& connection) {
    DatesReport report = readDatesReport(*database, connection);
    if (report.isEmpty()) return report;
    const std::optional<QString> seen = readSetting(connection, database->settings(), QString(kReportSeen));
    return seen && *seen == report.key ? DatesReport{} : report;
  });
}

QFuture<void> markDatesReportSeen(AppDatabase& db) {
  AppDatabase* database = &db;
  return db.transaction<void>([database](TransactionContext& tx) {
    const DatesReport report = readDatesReport(*database, tx.connection());
    if (!report.isEmpty()) database->setSetting(tx, QString(kReportSeen), report.key);
  });
}

}  // namespace pv
