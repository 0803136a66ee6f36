#include "documents/doctor/doctor_service.h"

#include <QDateTime>
#include <QDir>

#include <filesystem>
#include <map>
#include <system_error>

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
#include "database/migration/schema_migration.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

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

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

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
    if (schedule.deletedAt || !hasText(schedule.children)) continue;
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
    if (!hasText(schedule.amountExpression) && !hasText(schedule.transferAmountExpression)) continue;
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

DoctorService::DoctorService(AppDatabase& db, const AttachmentService& attachments, NumberMarks marks)
    : db_(&db), attachments_(&attachments), marks_(std::move(marks)) {}

QFuture<std::vector<UnworkableFormula>> DoctorService::unworkableFormulas() { return unworkableFormulasOf(db_); }

QFuture<std::vector<HeldLineSchedule>> DoctorService::heldLineSchedules() { return heldLineSchedulesOf(db_); }

QFuture<DocumentSnapshot> DoctorService::buildSnapshot() {
  auto snapshot = std::make_shared<DocumentSnapshot>();
  try {
    // importCopyKept stays false: the legacy import tells whether its copy is kept.
    snapshot->attachmentFileNames = plainFileNamesIn(attachments_->directory());
  } catch (...) {
    return QtFuture::makeExceptionalFuture<DocumentSnapshot>(std::current_exception());
  }
  AppDatabase* db = db_;
  return db
      ->run<void>([db, snapshot](Connection& c) {
        DocumentSnapshot& s = *snapshot;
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
        s.manualRateIds = manualRateRowIds(*db, c);
      })
      .then([db] { return unworkableFormulasOf(db); })
      .unwrap()
      .then([db, snapshot](std::vector<UnworkableFormula> unworkable) {
        snapshot->unworkableFormulas = std::move(unworkable);
        return heldLineSchedulesOf(db);
      })
      .unwrap()
      .then([db, snapshot](std::vector<HeldLineSchedule> held) {
        snapshot->heldLines = std::move(held);
        return db->run<DocumentSnapshot>([db, snapshot](Connection& c) {
          snapshot->defaultCurrencyId =
              decimalInteger(readSetting(c, db->settings(), QString(settingKeys::kDefaultCurrencyId)));
          snapshot->lastDowngrade =
              parseLastDowngradeValue(readSetting(c, db->settings(), QString(settingKeys::kLastDowngrade)));
          return std::move(*snapshot);
        });
      })
      .unwrap();
}

QFuture<AuditReport> DoctorService::runAudit() {
  return buildSnapshot().then([marks = marks_](const DocumentSnapshot& snapshot) {
    return auditDocument(snapshot, QDateTime::currentDateTime(), marks);
  });
}

}  // namespace pv
