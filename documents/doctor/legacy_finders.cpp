#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "database/access/schedules/schedule_amounts.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/settings_store.h"
#include "documents/doctor/doctor_service.h"
#include "core/pool_task.h"
#include "documents/doctor/internal/blocking_task.h"
#include "documents/doctor/internal/legacy_reads.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr QLatin1StringView kLegacyPayload{"legacy_import_payload_v1"};
constexpr QLatin1StringView kLegacyReaderVersion{"legacy_import_reader_v"};

// The re-reads have threads of their own: the finders that wait for them
// block threads of the global pool.
Q_GLOBAL_STATIC(QThreadPool, legacyReadPool)

template <class TableType>
auto allRows(Connection& connection, const TableType& table) {
  Statement select =
      connection.prepare("SELECT * FROM "_L1 + internal::quotedIdentifier(table.sqlName()) + " ORDER BY id"_L1);
  std::vector<decltype(table.map(select.row()))> rows;
  while (select.step()) rows.push_back(table.map(select.row()));
  return rows;
}

bool startsAsObject(const std::optional<QString>& text) {
  if (!text) return false;
  for (const QChar c : *text) {
    if (!c.isSpace()) return c == u'{';
  }
  return false;
}

bool anyLive(const std::vector<ScheduledTransaction>& schedules) {
  return std::any_of(schedules.begin(), schedules.end(), [](const ScheduledTransaction& s) { return !s.deletedAt; });
}

// Steps shared by the finders: nothing while the clean-up is pending or
// once the database has closed.
bool gateOpen(AppDatabase& db, const internal::LegacyGate& gate) {
  if (gate.cleanupPending) return false;
  QFuture<bool> cleaned = gate.cleaned;
  return cleaned.result() && !db.isClosed();
}

std::vector<ScheduledTransaction> schedulesOf(AppDatabase& db) {
  return db.run<std::vector<ScheduledTransaction>>([&db](Connection& c) { return allRows(c, db.scheduledTransactions()); })
      .result();
}

std::optional<QString> settingOf(AppDatabase& db, QLatin1StringView key) {
  return db.run<std::optional<QString>>([&db, key](Connection& c) { return readSetting(c, db.settings(), QString(key)); })
      .result();
}

// The bills of a kept export; none when it is missing, not an object, or
// its reading fails.
std::optional<std::vector<OriginalSchedule>> keptBills(AppDatabase& db, const LegacyPlanReader& readPlan) {
  const std::optional<QString> payload = settingOf(db, kLegacyPayload);
  if (!startsAsObject(payload)) return std::nullopt;
  try {
    QFuture<std::vector<OriginalSchedule>> read = internal::readBillsInWorker(*payload, readPlan);
    return read.result();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

QFuture<std::vector<OriginalSchedule>> DoctorService::readInWorker(const QString& payload) const {
  return internal::readBillsInWorker(payload, sources_.legacyPlan);
}

QFuture<std::vector<OriginalSchedule>> internal::readBillsInWorker(const QString& payload,
                                                                   const LegacyPlanReader& readPlan) {
  auto promise = std::make_shared<QPromise<std::vector<OriginalSchedule>>>();
  promise->start();
  QFuture<std::vector<OriginalSchedule>> future = promise->future();
  // The worker has its own copy of the text and of the reader.
  (void)QtConcurrent::run(legacyReadPool(), [promise, text = QString(payload.constData(), payload.size()), readPlan] {
    try {
      promise->addResult(originalSchedulesOf(text, readPlan));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

namespace internal {

LegacyGate legacyGate(AppDatabase& db) {
  LegacyGate gate;
  gate.cleanupPending = db.gates().importStashCleanupPending();
  gate.cleaned = db.gates().waitForImportStashCleanup();
  return gate;
}

std::vector<MisimportedSchedule> misimportedAfter(AppDatabase& db, const LegacyGate& gate, const LegacyPlanReader& readPlan) {
  if (!gateOpen(db, gate)) return {};
  const std::vector<ScheduledTransaction> schedules = schedulesOf(db);
  if (!anyLive(schedules)) return {};
  // Documents the current import wrote keep their schedules as planned.
  if (settingOf(db, kLegacyReaderVersion)) return {};
  const std::optional<std::vector<OriginalSchedule>> bills = keptBills(db, readPlan);
  if (!bills || bills->empty()) return {};
  return db
      .run<std::vector<MisimportedSchedule>>([&](Connection& c) {
        return findMisimportedSchedules(allRows(c, db.accounts()), *bills, schedules, allRows(c, db.transactions()));
      })
      .result();
}

std::vector<SplitBillSchedule> splitBillsAfter(AppDatabase& db, const LegacyGate& gate, const LegacyPlanReader& readPlan) {
  if (!gateOpen(db, gate)) return {};
  const std::vector<ScheduledTransaction> schedules = schedulesOf(db);
  if (!anyLive(schedules)) return {};
  const std::optional<std::vector<OriginalSchedule>> bills = keptBills(db, readPlan);
  if (!bills) return {};
  const bool carried = std::any_of(bills->begin(), bills->end(), [](const OriginalSchedule& bill) {
    return bill.splitLineCount >= 1 || bill.tagCount >= 1;
  });
  if (!carried) return {};
  return db
      .run<std::vector<SplitBillSchedule>>(
          [&](Connection& c) { return findSplitBillSchedules(allRows(c, db.accounts()), *bills, schedules); })
      .result();
}

ZeroAndOffers zeroAndOffersAfter(AppDatabase& db, const LegacyGate& gate, const LegacyPlanReader& readPlan) {
  if (!gateOpen(db, gate)) return {};
  const std::vector<ScheduledTransaction> schedules = schedulesOf(db);
  const bool worthLooking = std::any_of(schedules.begin(), schedules.end(), [](const ScheduledTransaction& s) {
    return !s.deletedAt && ((!scheduleHasFormula(s) && s.amount.isZero()) || (s.transferAccountId && !scheduleHasFormula(s)));
  });
  if (!worthLooking) return {};
  // Without bills the zero amounts are still looked for.
  const std::vector<OriginalSchedule> bills = keptBills(db, readPlan).value_or(std::vector<OriginalSchedule>{});
  return db
      .run<ZeroAndOffers>([&](Connection& c) {
        const std::vector<Account> accounts = allRows(c, db.accounts());
        const std::vector<Transaction> transactions = allRows(c, db.transactions());
        ZeroAndOffers found;
        if (!bills.empty()) found.offers = findFormulaOffers(accounts, bills, schedules, transactions);
        std::set<qint64> offered;
        for (const FormulaOffer& offer : found.offers) offered.insert(offer.scheduleId);
        found.zero = findZeroAmountSchedules(accounts, offered, bills, schedules, transactions);
        return found;
      })
      .result();
}

}  // namespace internal

QFuture<std::vector<MisimportedSchedule>> DoctorService::misimportedSchedules() {
  return runOnPool<std::vector<MisimportedSchedule>>(
      [self = weak_from_this().lock(), db = db_, gate = internal::legacyGate(*db_), readPlan = sources_.legacyPlan] {
        return internal::misimportedAfter(*db, gate, readPlan);
      });
}

QFuture<std::vector<SplitBillSchedule>> DoctorService::splitBillSchedules() {
  return runOnPool<std::vector<SplitBillSchedule>>(
      [self = weak_from_this().lock(), db = db_, gate = internal::legacyGate(*db_), readPlan = sources_.legacyPlan] {
        return internal::splitBillsAfter(*db, gate, readPlan);
      });
}

QFuture<ZeroAndOffers> DoctorService::zeroAndOffers() {
  return runOnPool<ZeroAndOffers>(
      [self = weak_from_this().lock(), db = db_, gate = internal::legacyGate(*db_), readPlan = sources_.legacyPlan] {
        return internal::zeroAndOffersAfter(*db, gate, readPlan);
      });
}

}  // namespace pv
