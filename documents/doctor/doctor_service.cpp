#include "documents/doctor/doctor_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <system_error>

#include "core/json_text.h"
#include "core/outside_errors.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/currency_repairs.h"
#include "database/migration/schema_migration.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "documents/backups/backup_service.h"
#include "core/pool_task.h"
#include "documents/doctor/internal/blocking_task.h"
#include "documents/doctor/internal/legacy_reads.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Every row of the table by id, soft-deleted ones included, or those that
// match `where`.
template <class TableType>
auto readRows(Connection& connection, const TableType& table, QLatin1StringView where = {}) {
  QString sql = "SELECT * FROM "_L1 + internal::quotedIdentifier(table.sqlName());
  if (!where.isEmpty()) sql += " WHERE "_L1 + where;
  Statement select = connection.prepare(sql + " ORDER BY id"_L1);
  std::vector<decltype(table.map(select.row()))> rows;
  while (select.step()) rows.push_back(table.map(select.row()));
  return rows;
}

bool hasContent(const std::optional<QString>& text) { return text && !text->isEmpty(); }

std::optional<qint64> decimalInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

std::vector<HeldLineSchedule> findHeldLineSchedules(const std::vector<ScheduledTransaction>& schedules,
                                                    const ScheduleLineReader& readLines) {
  std::vector<HeldLineSchedule> held;
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.deletedAt || !hasContent(schedule.children)) continue;
    ScheduleLinesRead read = readLines(schedule);
    if (!read.issue) continue;
    held.push_back(HeldLineSchedule{schedule.id, *read.issue, std::move(read.formulaTexts)});
  }
  return held;
}

std::vector<UnworkableFormula> findUnworkableFormulas(const std::vector<ScheduledTransaction>& schedules,
                                                      const ScheduleAmountSourceLoader& loadSource) {
  std::vector<UnworkableFormula> unworkable;
  std::map<qint64, std::shared_ptr<ScheduleAmountSource>> sources;  // by portfolio
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.deletedAt) continue;
    if (!hasContent(schedule.amountExpression) && !hasContent(schedule.transferAmountExpression)) continue;
    auto found = sources.find(schedule.portfolioId);
    if (found == sources.end()) found = sources.emplace(schedule.portfolioId, loadSource(schedule)).first;
    ScheduleAmountSource* source = found->second.get();
    const ScheduleWorkedOut result = source != nullptr
                                         ? source->workedOut(schedule, schedule.nextDate)
                                         : ScheduleWorkedOut{.fault = AmountExpressionFault::notCalculable};
    if (result.amount) continue;
    unworkable.push_back(UnworkableFormula{schedule.id, result.fault, result.faultDetail});
  }
  return unworkable;
}

QStringList plainFileNamesIn(const QString& folder) {
  namespace fs = std::filesystem;
  const fs::path path(folder.toStdU16String());
  std::error_code error;
  if (!fs::exists(path, error)) {
    if (error) throw FileSystemException("cannot look at the attachments folder: " + error.message(), folder);
    return {};
  }
  QStringList names;
  fs::directory_iterator entries(path, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code kindError;
    if (!entries->is_regular_file(kindError) || kindError) continue;
    names.push_back(QString::fromStdU16String(entries->path().filename().u16string()));
  }
  if (error) throw FileSystemException("cannot list the attachments folder: " + error.message(), folder);
  names.sort();
  return names;
}

namespace {

QFuture<std::vector<UnworkableFormula>> unworkableFormulasOf(AppDatabase* db) {
  return db->transaction<std::vector<UnworkableFormula>>([db](TransactionContext& tx) {
    const std::vector<ScheduledTransaction> live =
        readRows(tx.connection(), db->scheduledTransactions(), "deleted_at IS NULL"_L1);
    return findUnworkableFormulas(
        live, [db, &tx](const ScheduledTransaction& schedule) { return loadScheduleAmountSource(*db, tx, schedule); });
  });
}

QFuture<std::vector<HeldLineSchedule>> heldLineSchedulesOf(AppDatabase* db) {
  return db->transaction<std::vector<HeldLineSchedule>>([db](TransactionContext& tx) {
    return findHeldLineSchedules(
        readRows(tx.connection(), db->scheduledTransactions()),
        [db, &tx](const ScheduledTransaction& schedule) { return readScheduleLines(*db, tx, schedule); });
  });
}

}  // namespace

DoctorService::DoctorService(AppDatabase& db, const AttachmentService& attachments, NumberMarks marks,
                             PreRepairBackup backup, DoctorFinderSources sources)
    : db_(&db),
      attachments_(&attachments),
      marks_(std::move(marks)),
      backup_(std::move(backup)),
      sources_(std::move(sources)) {}

QFuture<std::vector<UnworkableFormula>> DoctorService::unworkableFormulas() { return unworkableFormulasOf(db_); }

QFuture<std::vector<HeldLineSchedule>> DoctorService::heldLineSchedules() { return heldLineSchedulesOf(db_); }

namespace {

// The snapshot's reads, for the pool: they wait one after the other, each on
// a database task of its own. Made on the UI thread, whose gates they take.
auto snapshotReads(AppDatabase* db, const QString& folder, const DoctorFinderSources& sources) {
  return [db, folder, gate = internal::legacyGate(*db), sources] {
    DocumentSnapshot s;
    if (sources.importCopyIsKept && !gate.cleanupPending) s.importCopyKept = sources.importCopyIsKept(*db).result();
    const DatesReport dates = unseenDatesReport(*db).result();
    s.datesNotTold = static_cast<int>(dates.notTold);
    s.datesCorrected = static_cast<int>(dates.corrected);
    s.datesNowKept = static_cast<int>(dates.nowKept);
    ZeroAndOffers zeroAndOffers = internal::zeroAndOffersAfter(*db, gate, sources.legacyPlan);
    s.formulaOffers = std::move(zeroAndOffers.offers);
    s.zeroAmount = std::move(zeroAndOffers.zero);
    s.attachmentFileNames = plainFileNamesIn(folder);
    db->run<void>([db, &s](Connection& c) {
        s.accounts = readRows(c, db->accounts());
        s.transactions = readRows(c, db->transactions());
        s.splits = readRows(c, db->transactionSplits());
        s.transactionTags = readRows(c, db->transactionTags());
        s.tags = readRows(c, db->tags());
        s.attachments = readRows(c, db->transactionAttachments());
        s.categories = readRows(c, db->categories());
        s.payees = readRows(c, db->payees());
        s.schedules = readRows(c, db->scheduledTransactions());
        s.currencies = readRows(c, db->currencies());
        s.investments = readRows(c, db->investments());
        s.investmentTransactions = readRows(c, db->investmentTransactions());
        s.exchangeRates = readRows(c, db->exchangeRates(), "deleted_at IS NULL"_L1);
        s.manualRateKeys = readManualRateKeys(*db, c).value_or(ManualRateKeys{});
        const auto setting = [&](QLatin1StringView key) { return readSetting(c, db->settings(), QString(key)); };
        s.unseenCorrectedSourceIds =
            unseenReportIds(setting(settingKeys::kDataSourceCorrectionReport),
                            setting(settingKeys::kDataSourceCorrectionSeen), {"corrected", "inTrashIds"});
        s.unseenCorrectedSplitIds = unseenReportIds(setting(settingKeys::kSplitSignCorrectionReport),
                                                    setting(settingKeys::kSplitSignCorrectionSeen), {"corrected"});
      }).waitForFinished();
    s.misimported = internal::misimportedAfter(*db, gate, sources.legacyPlan);
    s.unworkableFormulas = unworkableFormulasOf(db).result();
    s.splitBills = internal::splitBillsAfter(*db, gate, sources.legacyPlan);
    s.heldLines = heldLineSchedulesOf(db).result();
    s.oversizeSyncRecords = findOversizeSyncRecords(*db, sources.syncWire).result();
    db->run<void>([db, &s](Connection& c) {
        s.scheduleHolds = readScheduleHolds(*db, c);
        s.defaultCurrencyId = decimalInteger(readSetting(c, db->settings(), QString(settingKeys::kDefaultCurrencyId)));
        s.lastDowngrade = parseLastDowngradeValue(readSetting(c, db->settings(), QString(settingKeys::kLastDowngrade)));
      }).waitForFinished();
    return s;
  };
}

}  // namespace

QFuture<DocumentSnapshot> DoctorService::buildSnapshot() {
  return runOnPool<DocumentSnapshot>(
      [self = weak_from_this().lock(), reads = snapshotReads(db_, attachments_->directory(), sources_)] {
        return reads();
      });
}

// The audit runs in the snapshot's own task.
QFuture<AuditReport> DoctorService::runAudit() {
  return runOnPool<AuditReport>(
      [self = weak_from_this().lock(), reads = snapshotReads(db_, attachments_->directory(), sources_),
       marks = marks_] {
        const DocumentSnapshot snapshot = reads();
        return auditDocument(snapshot, QDateTime::currentDateTime(), marks);
      });
}

}  // namespace pv

namespace pv {
namespace {

std::optional<nlohmann::ordered_json> reportObject(const std::optional<QString>& report) {
  if (!report) return std::nullopt;
  nlohmann::ordered_json parsed = parseOrderedJson(report->toStdString());
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

void applyOne(AppDatabase& db, TransactionContext& tx, const AuditFinding& finding) {
  if (finding.code == "currency.garbled"_L1) {
    repairGarbledCurrencyCodes(db, tx.connection());
  } else {
    applyDoctorRepair(db, tx, finding);
  }
}

}  // namespace

std::optional<QString> reportAt(const std::optional<QString>& report) {
  const std::optional<nlohmann::ordered_json> object = reportObject(report);
  if (!object) return std::nullopt;
  const auto at = object->find("at");
  if (at == object->end() || !at->is_string()) return std::nullopt;
  return QString::fromStdString(at->get<std::string>());
}

std::set<qint64> unseenReportIds(const std::optional<QString>& report, const std::optional<QString>& seen,
                                 std::initializer_list<const char*> lists) {
  const std::optional<nlohmann::ordered_json> object = reportObject(report);
  if (!object) return {};
  if (const std::optional<QString> at = reportAt(report); at && seen && *at == *seen) return {};
  std::set<qint64> ids;
  for (const char* name : lists) {
    const auto list = object->find(name);
    if (list == object->end() || !list->is_array()) continue;
    for (const nlohmann::ordered_json& id : *list) {
      if (id.is_number_integer()) ids.insert(id.get<qint64>());
    }
  }
  return ids;
}

bool DoctorService::isSafelyRepairable(const AuditFinding& finding) {
  return finding.repair.has_value() || finding.code == "currency.garbled"_L1;
}

QFuture<void> DoctorService::repairOne(const AuditFinding& finding) {
  if (!isSafelyRepairable(finding)) return QtFuture::makeReadyFuture();
  return repairAfterBackup({finding});
}

QFuture<void> DoctorService::repairAllSafe(const AuditReport& report) {
  std::vector<AuditFinding> picked;
  for (const AuditFinding& finding : report.findings) {
    if (isSafelyRepairable(finding)) picked.push_back(finding);
  }
  if (picked.empty()) return QtFuture::makeReadyFuture();
  return repairAfterBackup(std::move(picked));
}

void internal::backUpBeforeRepair(AppDatabase& db, const PreRepairBackup& backup) {
  // A repair never runs without its backup to go back to.
  if (!backup.service || backup.documentPath.isEmpty()) throw RepairBackupFailedException(backup.documentPath);
  try {
    // The byte copy of an encrypted document must hold every commit.
    db.run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); })
        .waitForFinished();
  } catch (...) {
    // A checkpoint that fails leaves the copy to the consistent path.
  }
  if (!backup.service->snapshotFile(backup.documentPath, QStringLiteral("pre-repair"))) {
    throw RepairBackupFailedException(backup.documentPath);
  }
  if (backup.taken && QCoreApplication::instance() != nullptr) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), backup.taken, Qt::QueuedConnection);
  }
}

QThreadPool* internal::repairPool() {
  static QThreadPool* const pool = new QThreadPool();  // never destroyed: a repair may still be leaving at exit
  return pool;
}

QFuture<void> DoctorService::repairAfterBackup(std::vector<AuditFinding> findings) {
  // The gates are the UI thread's; the wait itself blocks a repair thread.
  QFuture<bool> cleanedUp = db_->gates().waitForImportStashCleanup();
  return runOnPool<void>(
      [self = weak_from_this().lock(), db = db_, backup = backup_, cleanedUp, findings = std::move(findings)]() mutable {
        if (!cleanedUp.result() || db->isClosed()) return;
        internal::backUpBeforeRepair(*db, backup);
        db->transaction<void>([db, &findings](TransactionContext& tx) {
            for (const AuditFinding& finding : findings) applyOne(*db, tx, finding);
          }).waitForFinished();
      },
      internal::repairPool());
}

namespace {

QFuture<void> markSeen(AppDatabase* db, QLatin1StringView reportKey, QLatin1StringView seenKey) {
  return db->transaction<void>([db, report = QString(reportKey), seen = QString(seenKey)](TransactionContext& tx) {
    if (const std::optional<QString> at = reportAt(db->getSetting(tx, report))) db->setSetting(tx, seen, *at);
  });
}

}  // namespace

QFuture<void> DoctorService::markSplitSignsSeen() {
  return markSeen(db_, settingKeys::kSplitSignCorrectionReport, settingKeys::kSplitSignCorrectionSeen);
}

QFuture<void> DoctorService::markSourcesSeen() {
  return markSeen(db_, settingKeys::kDataSourceCorrectionReport, settingKeys::kDataSourceCorrectionSeen);
}

QFuture<void> DoctorService::markDatesSeen() { return markDatesReportSeen(*db_); }

QFuture<void> publishDoctorNotice(std::shared_ptr<DoctorService> doctor, std::function<void(int)> publish) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  if (!doctor) {
    done->finish();
    return future;
  }
  QFuture<AuditReport> audit;
  try {
    audit = doctor->runAudit();
  } catch (...) {
    done->finish();
    return future;
  }
  // A watcher delivers on this thread whenever the audit ends.
  auto* watcher = new QFutureWatcher<AuditReport>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, doctor, publish = std::move(publish), done] {
                     try {
                       const QFuture<AuditReport> ended = watcher->future();
                       if (ended.resultCount() > 0 && publish) {
                         publish(static_cast<int>(ended.result().findings.size()));
                       }
                     } catch (...) {
                       // The count keeps its old value.
                     }
                     done->finish();
                     watcher->deleteLater();
                   });
  watcher->setFuture(audit);
  return future;
}

}  // namespace pv
