#include "database/access/accounts/banks.h"

#include <algorithm>
#include <string>
#include <utility>

#include "database/access/get_or_create.h"
#include "database/access/accounts/accounts.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"

namespace pv {
namespace {

BanksCompanion bankColumns(const BankFields& fields) {
  return BanksCompanion{.name = fields.name,
                        .country = fields.country,
                        .address = fields.address,
                        .phone = fields.phone,
                        .website = fields.website,
                        .comment = nullIfBlank(fields.comment),
                        .bankNumber = nullIfBlank(fields.bankNumber),
                        .swiftCode = nullIfBlank(fields.swiftCode),
                        .transferCode = nullIfBlank(fields.transferCode)};
}

std::optional<qint64> firstId(Statement& select) {
  if (!select.step()) return std::nullopt;
  return select.row().integer(0);
}

std::optional<qint64> bankOfName(TransactionContext& tx, const QString& trimmed) {
  Statement select = tx.connection().prepare(R"(SELECT "id", "name" FROM "banks" WHERE "deleted_at" IS NULL ORDER BY "id")");
  std::optional<qint64> ignoringCase;
  while (select.step()) {
    const QString stored = select.row().text(1).trimmed();
    if (stored == trimmed) return select.row().integer(0);
    if (!ignoringCase.has_value() && stored.compare(trimmed, Qt::CaseInsensitive) == 0) {
      ignoringCase = select.row().integer(0);
    }
  }
  return ignoringCase;
}

}  // namespace

BankInUseException::BankInUseException(std::vector<qint64> accountIds, QStringList accountNames)
    : Error("BankInUseException(" + std::to_string(accountIds.size()) + " account(s))"),
      accountIds_(std::move(accountIds)),
      accountNames_(std::move(accountNames)) {}

std::optional<QString> nullIfBlank(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

qint64 addBank(AppDatabase& db, TransactionContext& tx, const BankFields& fields) {
  return insertStamped(db, tx, db.banks(), bankColumns(fields));
}

QFuture<qint64> addBank(AppDatabase& db, BankFields fields) {
  return db.transaction<qint64>(
      [&db, fields = std::move(fields)](TransactionContext& tx) { return addBank(db, tx, fields); });
}

bool updateBank(AppDatabase& db, TransactionContext& tx, qint64 bankId, const BankFields& fields) {
  StampedRows rows;
  rows.ids = {bankId};
  const BanksTable& banks = db.banks();
  return db.writeStamped(
      tx, banks,
      [&](const QDateTime& stamp) {
        BanksCompanion changes = bankColumns(fields);
        changes.updatedAt = std::optional<QDateTime>(stamp);
        return banks.update(tx.connection(), changes, u"\"id\" = ?", {SqlValue(bankId)}) > 0;
      },
      rows);
}

QFuture<bool> updateBank(AppDatabase& db, qint64 bankId, BankFields fields) {
  return db.transaction<bool>([&db, bankId, fields = std::move(fields)](TransactionContext& tx) {
    return updateBank(db, tx, bankId, fields);
  });
}

bool deleteBank(AppDatabase& db, TransactionContext& tx, qint64 bankId) {
  return tx.transaction([&](TransactionContext& inner) {
    Statement users = inner.connection().prepare(
        R"(SELECT "id", "name" FROM "accounts" WHERE "bank_id" = ? AND "deleted_at" IS NULL ORDER BY "id")");
    users.bind(1, bankId);
    std::vector<qint64> ids;
    QStringList names;
    while (users.step()) {
      ids.push_back(users.row().integer(0));
      names.push_back(users.row().text(1));
    }
    if (!ids.empty()) {
      std::stable_sort(names.begin(), names.end(),
                       [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
      throw BankInUseException(std::move(ids), std::move(names));
    }
    // Only deleted accounts can still name the bank here.
    clearAccountsReference(db, inner, u"\"bank_id\" = ?", bankId, AccountsCompanion{.bankId = std::optional<qint64>()});
    return softDeleteRowStamped(db, inner, db.banks(), bankId);
  });
}

QFuture<bool> deleteBank(AppDatabase& db, qint64 bankId) {
  return db.transaction<bool>([&db, bankId](TransactionContext& tx) { return deleteBank(db, tx, bankId); });
}

qint64 getOrCreateBank(AppDatabase& db, TransactionContext& tx, const std::optional<QString>& catalogId,
                       const QString& country, const QString& name) {
  const QString trimmed = name.trimmed();
  const bool byCatalog = catalogId.has_value() && !catalogId->isEmpty();
  return tx.transaction([&](TransactionContext& inner) {
    if (byCatalog) {
      Statement select = inner.connection().prepare(
          R"(SELECT "id" FROM "banks" WHERE "catalog_id" = ? AND "deleted_at" IS NULL LIMIT 1)");
      select.bind(1, *catalogId);
      if (const std::optional<qint64> found = firstId(select)) return *found;
    }
    if (const std::optional<qint64> found = bankOfName(inner, trimmed)) return *found;
    // Stamped like every synchronised insert, so that a table cursor ahead of
    // the clock cannot keep the new bank from being pushed.
    return insertStamped(db, inner, db.banks(),
                         BanksCompanion::insert(trimmed, {.catalogId = catalogId, .country = country}));
  });
}

QFuture<qint64> getOrCreateBank(AppDatabase& db, std::optional<QString> catalogId, QString country, QString name) {
  const bool byCatalog = catalogId.has_value() && !catalogId->isEmpty();
  const QString key = byCatalog ? QStringLiteral("bank:cat:") + *catalogId
                                : QStringLiteral("bank:") + name.trimmed().toLower();
  return lockedGetOrCreate(db, key, [&db, catalogId = std::move(catalogId), country = std::move(country),
                                     name = std::move(name)](auto after) {
    return db.transaction<qint64>(
        [&db, catalogId, country, name](TransactionContext& tx) {
          return getOrCreateBank(db, tx, catalogId, country, name);
        },
        std::move(after));
  });
}

std::vector<qint64> unusedBankIds(AppDatabase&, TransactionContext& tx) {
  Statement select = tx.connection().prepare(
      R"(SELECT "id" FROM "banks" WHERE "deleted_at" IS NULL AND "id" NOT IN )"
      R"((SELECT "bank_id" FROM "accounts" WHERE "bank_id" IS NOT NULL) ORDER BY "id")");
  std::vector<qint64> ids;
  while (select.step()) ids.push_back(select.row().integer(0));
  return ids;
}

QFuture<std::vector<qint64>> unusedBankIds(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>([&db](TransactionContext& tx) { return unusedBankIds(db, tx); });
}

std::vector<qint64> deleteUnusedBanks(AppDatabase& db, TransactionContext& tx) {
  return tx.transaction([&](TransactionContext& inner) {
    std::vector<qint64> ids = unusedBankIds(db, inner);
    softDeleteLiveRowsStamped(db, inner, db.banks(), ids);
    return ids;
  });
}

QFuture<std::vector<qint64>> deleteUnusedBanks(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>([&db](TransactionContext& tx) { return deleteUnusedBanks(db, tx); });
}

void restoreBanks(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& bankIds) {
  const BanksTable& banks = db.banks();
  for (std::vector<qint64>& chunk : chunksOf(bankIds)) {
    StampedRows rows;
    rows.ids = std::move(chunk);
    db.writeStamped(
        tx, banks,
        [&](const QDateTime& stamp) {
          (void)banks.update(tx.connection(),
                             BanksCompanion{.updatedAt = std::optional<QDateTime>(stamp),
                                            .deletedAt = std::optional<QDateTime>()},
                             QStringLiteral(R"("deleted_at" IS NOT NULL AND "id" IN ()") +
                                 internal::placeholders(rows.ids.size()) + QLatin1Char(')'),
                             internal::idValues(rows.ids));
        },
        rows);
  }
}

QFuture<void> restoreBanks(AppDatabase& db, std::vector<qint64> bankIds) {
  return db.transaction<void>(
      [&db, bankIds = std::move(bankIds)](TransactionContext& tx) { restoreBanks(db, tx, bankIds); });
}

Watch<std::vector<Bank>> watchBanks(AppDatabase& db) {
  return rowsWatch<Bank>(db, {QStringLiteral("banks")},
                         QStringLiteral(R"(SELECT * FROM "banks" WHERE "deleted_at" IS NULL ORDER BY "name", "id")"), {},
                         [](AppDatabase& d) -> const BanksTable& { return d.banks(); });
}

}  // namespace pv
