#include "import/legacy/repairs/data_source_correction.h"

#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/json_text.h"
#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "documents/doctor/doctor_service.h"
#include "import/legacy/repairs/repair_steps.h"
#include "investments/legacy_quote_sources.h"

namespace pv {
namespace {

using Result = DataSourceCorrectionResult;
using Outcome = StepOutcome<DataSourceCorrectionResult>;

const QString kDone = QStringLiteral("done");

std::vector<StoredSource> readSources(Connection& connection) {
  std::vector<StoredSource> rows;
  Statement read = connection.prepare("SELECT id, quote_provider, deleted_at FROM investments ORDER BY id");
  while (read.step()) {
    const ResultRow row = read.row();
    rows.push_back(StoredSource{row.integer(0), row.isNull(1) ? QString() : row.text(1), !row.isNull(2)});
  }
  return rows;
}

QString reportOf(const std::vector<SourceFix>& fixes, const QDateTime& now) {
  OrderedJson corrected = OrderedJson::array();
  OrderedJson inTrashIds = OrderedJson::array();
  for (const SourceFix& fix : fixes) (fix.inTrash ? inTrashIds : corrected).push_back(fix.investmentId);
  OrderedJson report = OrderedJson::object();
  report["v"] = 1;
  report["at"] = repairs::reportMoment(now).toStdString();
  report["corrected"] = std::move(corrected);
  report["inTrash"] = inTrashIds.size();
  report["inTrashIds"] = std::move(inTrashIds);
  return QString::fromStdString(report.dump());
}

// The provider of each fixed row, with its edit stamp, nothing else.
void writeFixes(AppDatabase& db, TransactionContext& tx, const std::vector<SourceFix>& fixes) {
  for (const SourceFix& fix : fixes) {
    StampedRows rows;
    rows.ids = {fix.investmentId};
    const QDateTime stamp = db.editStamp(tx, db.investments(), rows);
    (void)db.investments().update(
        tx.connection(),
        InvestmentsCompanion{.quoteProvider = fix.provider, .updatedAt = std::optional<QDateTime>(stamp)}, u"id = ?",
        {SqlValue(fix.investmentId)});
  }
}

Outcome runBlocking(AppDatabase& db, const CorrectionBackup& backup, const QFuture<bool>& gate,
                    const LegacyDataSourceCorrection::BeforeApply& beforeApply) {
  QString step = QStringLiteral("wait");
  try {
    if (!QFuture<bool>(gate).result()) return {Result::closed, std::nullopt};
    step = QStringLiteral("marker");
    if (db.getSetting(QString(settingKeys::kDataSourceCorrection)).result() == kDone) {
      return {Result::nothingToDo, std::nullopt};
    }
    step = QStringLiteral("read");
    const std::vector<StoredSource> rows =
        db.run<std::vector<StoredSource>>([](Connection& c) { return readSources(c); }).result();
    if (rows.empty()) return {Result::nothingToDo, std::nullopt};
    if (sourceFixesOf(rows).empty()) {
      db.setSetting(QString(settingKeys::kDataSourceCorrection), kDone).waitForFinished();
      return {Result::nothingToDo, std::nullopt};
    }
    if (db.isClosed()) return {Result::closed, std::nullopt};
    step = QStringLiteral("backup");
    if (!backup || !backup().result()) return {Result::noBackup, std::nullopt};
    if (beforeApply) beforeApply();
    step = QStringLiteral("apply");
    const bool corrected = db.transaction<bool>([&db](TransactionContext& tx) {
                               const std::vector<SourceFix> fixes = sourceFixesOf(readSources(tx.connection()));
                               writeFixes(db, tx, fixes);
                               if (!fixes.empty()) {
                                 db.setSetting(tx, QString(settingKeys::kDataSourceCorrectionReport),
                                               reportOf(fixes, db.clock().now()));
                               }
                               db.setSetting(tx, QString(settingKeys::kDataSourceCorrection), kDone);
                               return !fixes.empty();
                             })
                               .result();
    return {corrected ? Result::corrected : Result::nothingToDo, std::nullopt};
  } catch (...) {
    try {
      return {Result::failed, repairs::stepFailure(step)};
    } catch (...) {
      return {Result::failed, std::nullopt};
    }
  }
}

}  // namespace

std::vector<SourceFix> sourceFixesOf(const std::vector<StoredSource>& rows) {
  std::vector<SourceFix> fixes;
  for (const StoredSource& row : rows) {
    const QString provider = quoteProviderForBrackelSource(row.provider);
    if (provider != row.provider) fixes.push_back(SourceFix{row.investmentId, provider, row.inTrash});
  }
  return fixes;
}

std::optional<QString> dataSourceReportAt(const std::optional<QString>& report) noexcept {
  try {
    return reportAt(report);
  } catch (...) {
    return std::nullopt;
  }
}

std::set<qint64> unseenCorrectedSourceIds(const std::optional<QString>& report,
                                          const std::optional<QString>& seen) noexcept {
  try {
    return unseenReportIds(report, seen, {"corrected", "inTrashIds"});
  } catch (...) {
    return {};
  }
}

LegacyDataSourceCorrection::LegacyDataSourceCorrection(AppDatabase& db, CorrectionBackup backup,
                                                       BeforeApply beforeApply)
    : db_(db), backup_(std::move(backup)), beforeApply_(std::move(beforeApply)) {}

QFuture<StepOutcome<DataSourceCorrectionResult>> LegacyDataSourceCorrection::run() {
  QFuture<bool> gate;
  try {
    gate = db_.gates().waitForImportStashCleanup();
  } catch (...) {
    return QtFuture::makeReadyFuture(Outcome{Result::failed, repairs::stepFailure(QStringLiteral("wait"))});
  }
  return QtConcurrent::run(&repairs::repairsPool(),
                           [db = &db_, backup = backup_, gate, before = beforeApply_]() noexcept {
                             return runBlocking(*db, backup, gate, before);
                           });
}

}  // namespace pv
