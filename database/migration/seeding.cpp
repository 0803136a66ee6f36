#include "database/migration/seeding.h"

#include <memory>
#include <vector>

#include "core/error.h"
#include "core/pool_task.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/bank_catalog.h"
#include "database/migration/currency_repairs.h"
#include "database/migration/dates_correction.h"
#include "database/migration/natural_key_survivors.h"
#include "database/migration/uid_repairs.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/portfolios_table.h"

namespace pv {
namespace {

const QString kDocumentUidKey = settingKeys::kDocumentUid;
const QString kIntegrityRepairsKey = settingKeys::kIntegrityRepairs;

bool tableHasRows(Connection& connection, const char* table) {
  Statement probe = connection.prepare(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(QLatin1String(table)));
  return probe.step();
}

qint64 storedIntegrityRepairs(Connection& connection, const AppDatabase& db) {
  return internal::storedInteger(readSetting(connection, db.settings(), kIntegrityRepairsKey)).value_or(0);
}

void requireStep(bool supplied, const char* field) {
  if (!supplied) throw ArgumentError(field, "must be supplied");
}

// The fixed order; each step waits for the one before it.
void runSeeding(AppDatabase& db, const SeedingSteps& steps) {
  const DatesCorrectionResult dates = steps.correctDatesAtOpen(db).result();
  seedCurrencyIfNone(db).waitForFinished();
  seedPortfolioIfNone(db).waitForFinished();
  seedDocumentUidIfAbsent(db).waitForFinished();
  steps.mergeDuplicateCurrencies(db).waitForFinished();
  // Survivors are chosen by day; on days the correction could not settle
  // they would be chosen wrongly.
  if (isCleanDatesCorrection(dates)) steps.keepOneSurvivorPerNaturalKeyOf(db).waitForFinished();
  (void)repairNonOpaqueUids(db).result();
}

}  // namespace

QFuture<void> ensureSeeded(AppDatabase& db, SeedingSteps steps) {
  requireStep(static_cast<bool>(steps.correctDatesAtOpen), "steps.correctDatesAtOpen");
  requireStep(static_cast<bool>(steps.mergeDuplicateCurrencies), "steps.mergeDuplicateCurrencies");
  requireStep(static_cast<bool>(steps.keepOneSurvivorPerNaturalKeyOf), "steps.keepOneSurvivorPerNaturalKeyOf");
  // Off the caller's thread: the steps wait on the worker and, for the dates
  // backup, on other threads, which must not block the UI thread or the worker.
  return runOnPool<void>([&db, steps = std::move(steps)] { runSeeding(db, steps); });
}

SeedingSteps openSeedingSteps() {
  return {.correctDatesAtOpen = [](AppDatabase& db) { return correctDatesAtOpen(db); },
          .mergeDuplicateCurrencies = [](AppDatabase& db) { return QFuture<void>(mergeDuplicateCurrencies(db)); },
          .keepOneSurvivorPerNaturalKeyOf =
              [](AppDatabase& db) { return QFuture<void>(keepOneSurvivorPerNaturalKeyOf(db)); }};
}

QFuture<void> ensureSeeded(AppDatabase& db) { return ensureSeeded(db, openSeedingSteps()); }

QFuture<void> seedCurrencyIfNone(AppDatabase& db) {
  return db.run<void>([&db](Connection& connection) {
    if (tableHasRows(connection, "currencies")) return;
    (void)db.currencies().insert(connection,
                                 CurrenciesCompanion::insert(QStringLiteral("USD"), QStringLiteral("US Dollar"),
                                                             {.symbol = QStringLiteral("$")}));
  });
}

QFuture<void> seedPortfolioIfNone(AppDatabase& db) {
  return db.run<void>([&db](Connection& connection) {
    if (tableHasRows(connection, "portfolios")) return;
    (void)db.portfolios().insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  });
}

QFuture<void> seedDocumentUidIfAbsent(AppDatabase& db) {
  return db.run<void>([&db](Connection& connection) {
    if (readSetting(connection, db.settings(), kDocumentUidKey).has_value()) return;
    writeSetting(connection, db.settings(), kDocumentUidKey, db.clientDefaults().newUid());
  });
}

QFuture<void> ensureSeededBanks(AppDatabase& db, std::span<const BankCatalogEntry> entries) {
  return db.transaction<void>([&db, rows = bankSeedRows(entries)](TransactionContext& tx) {
    if (tableHasRows(tx.connection(), "banks")) return;
    for (const BanksCompanion& row : rows) (void)db.banks().insert(tx.connection(), row);
  });
}

QFuture<qint64> integrityRepairCount(AppDatabase& db) {
  return db.run<qint64>([&db](Connection& connection) { return storedIntegrityRepairs(connection, db); });
}

QFuture<void> addIntegrityRepairs(AppDatabase& db, qint64 count) {
  return db.run<void>([&db, count](Connection& connection) {
    const qint64 total = storedIntegrityRepairs(connection, db) + count;
    writeSetting(connection, db.settings(), kIntegrityRepairsKey, QString::number(total));
  });
}

}  // namespace pv
