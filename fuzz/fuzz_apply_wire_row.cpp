// Row application of random wire rows on a small seeded document. Byte 0
// picks the record type, byte 1 the record uid (bit 0x80 makes the record a
// deletion), bytes 2 and 3 the stamp in seconds; the rest is the wire row as
// JSON text ("$w", values, "$refs", "$children", ...). Each input runs in a
// transaction that is rolled back, so every input meets the same document.
// Applying never throws; a parked or noop outcome leaves the record's row,
// its children and the currencies as they were; an applied live row reads
// back as sent in every plain column but its day columns (which arrive to be
// normalised). fuzz_support.h's header is not used.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string_view>

#include "cloud/sync/apply_wire_row.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/sync_fk_registry.h"
#include "cloud/sync/syncable_row_io.h"
#include "core/clock.h"
#include "core/json_text.h"
#include "core/local_day.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/syncable_tables.h"
#include "database/testing/quiet_services.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

constexpr std::array<const char*, 13> kTypes = {
    "Transaction", "Account",         "Category", "Tag",           "Portfolio",    "ExchangeRate", "Reconciliation",
    "Payee",       "BudgetLimitHistory", "Gadget", "BaseCurrency", "DocumentUidKey", "InvestmentPrice"};
constexpr std::array<const char*, 8> kUids = {"t10", "a1", "c1", "g1", "p1", "x3", "fresh",
                                              "0123456789abcdef0123456789abcdef"};

// Thrown at the end of an input to roll its transaction back.
struct RollBack : std::exception {};

struct Document {
  Document() {
    db = pv::AppDatabase::forFile(QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
                                  {clock, backups, scrub, defaults, zone});
    db->run<void>([](pv::Connection& c) {
        c.execute(
            "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 100);"
            "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 100);"
            "INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'c1', 100);"
            "INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'trip', 'g1', 100);"
            "INSERT INTO currencies (id, code, name, uid, updated_at) VALUES (1, 'USD', 'Dollar', 'cu1', 1), "
            "(2, 'EUR', 'Euro', 'cu2', 1);"
            "INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
            "VALUES (3, 1, 2, 1711879200, '0.9', 'x3', 100);"
            "INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) "
            "VALUES (10, 1, 1711879200, 0, '30', 't10', 100);"
            "INSERT INTO transaction_splits (transaction_id, category_id, amount, uid, updated_at) "
            "VALUES (10, 1, '30', 's1', 100);"
            "INSERT INTO transaction_tags (transaction_id, tag_id, uid, updated_at) VALUES (10, 1, 'l1', 100);"
            "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, "
            "parked_at_secs) VALUES ('gone', 'Category', 1000, '{}', 'tombstoneOfNothing', 1);");
      }).waitForFinished();
  }

  QTemporaryDir folder;
  pv::SystemClock clock;
  pv::testing::NoBackups backups;
  pv::testing::NoScrub scrub;
  pv::SystemClientDefaults defaults;
  pv::ZoneComputerClock zone{QTimeZone("UTC")};
  std::unique_ptr<pv::AppDatabase> db;
};

Document& document() {
  static Document* doc = new Document;  // lives for the process; never closed
  return *doc;
}

// Every row of a query as one text.
QString dump(pv::Connection& connection, const QString& sql, const QString& uid = {}) {
  pv::Statement statement = connection.prepare(sql);
  if (!uid.isNull()) statement.bind(1, uid);
  QString text;
  while (statement.step()) {
    for (int i = 0; i < statement.columnCount(); ++i) {
      text += pv::describeSqlValue(statement.row().value(i)) + u'|';
    }
    text += u';';
  }
  return text;
}

// What an outcome other than applied must leave as it was.
QString stateOf(pv::Connection& connection, const QString& table, const QString& uid) {
  QString state = dump(connection, QStringLiteral("SELECT * FROM currencies ORDER BY id")) +
                  dump(connection, QStringLiteral("SELECT transaction_id, category_id, transfer_account_id, amount, "
                                                  "comment FROM transaction_splits ORDER BY id")) +
                  dump(connection, QStringLiteral("SELECT transaction_id, tag_id FROM transaction_tags ORDER BY id"));
  // A natural-key rekey may hand a local row this uid before the outcome is
  // settled; only the opaque uid can be rekeyed.
  if (!table.isEmpty() && uid.size() != 32) {
    state += dump(connection, QStringLiteral("SELECT * FROM ") + pv::internal::quotedIdentifier(table) +
                                  QStringLiteral(" WHERE uid = ?"),
                  uid);
  }
  return state;
}

// Each plain value the row carries for a live column reads back as sent.
void checkReadsBack(pv::AppDatabase& db, pv::Connection& connection, const QString& table, const QString& uid,
                    const pv::OrderedJson& row, const QString& shown) {
  const auto live = pv::liveColumnsOf(db, connection, table);
  std::set<QString> skipped{QStringLiteral("id"), QStringLiteral("uid")};
  for (const pv::FkColumn& fk : pv::syncFkRegistry(db, connection)->at(table)) skipped.insert(fk.column);
  for (const QString& day : pv::IncomingDays::columnsOf(table)) skipped.insert(day);
  for (const auto& [key, value] : row.items()) {
    const QString column = QString::fromStdString(key);
    if (key.starts_with('$') || skipped.contains(column) || !live->contains(column)) continue;
    pv::Statement read = connection.prepare(QStringLiteral("SELECT count(*) FROM ") +
                                            pv::internal::quotedIdentifier(table) + QStringLiteral(" WHERE uid = ? AND ") +
                                            pv::internal::quotedIdentifier(column) + QStringLiteral(" IS ?"));
    read.bind(1, uid).bind(2, pv::sqlValueOfJson(value));
    check(read.step() && read.row().integer(0) == 1, "an applied value does not read back", column + u' ' + shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const QString recordType = QString::fromLatin1(kTypes[data[0] % kTypes.size()]);
  const QString recordUid = QString::fromLatin1(kUids[(data[1] & 0x7f) % kUids.size()]);
  const bool deleted = (data[1] & 0x80) != 0;
  const qint64 stampMillis = (static_cast<qint64>(data[2]) << 8 | data[3]) * 1000;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const pv::OrderedJson row = pv::parseOrderedJson(text);
  if (row.is_discarded()) return 0;
  const QString shown = QString::fromStdString(pv::dumpJson(row, -1, pv::JsonBadUtf8::Replace)).left(300);

  Document& doc = document();
  pv::AppDatabase& db = *doc.db;
  QFuture<void> round = db.transaction<void>([&](pv::TransactionContext& tx) {
    pv::fuzz::guarded([&] {
      pv::Connection& connection = tx.connection();
      const std::optional<std::string_view> table = pv::syncableTableOfRecordType(recordType.toStdString());
      const QString tableName = table ? QString::fromLatin1(table->data(), static_cast<qsizetype>(table->size())) : QString();
      const QString before = stateOf(connection, tableName, recordUid);
      pv::IncomingDays days = pv::IncomingDays::load(db, tx);
      const pv::ApplyContext context{db, days, QString(), {}};
      const pv::ApplyOutcome outcome = pv::applyWireRow(context, tx, deleted, recordType, recordUid, row, stampMillis);
      if (outcome.kind() != pv::ApplyKind::applied) {
        check(stateOf(connection, tableName, recordUid) == before, "an outcome other than applied changed rows",
              outcome.toString() + u' ' + shown);
      } else if (!deleted && table && row.is_object()) {
        checkReadsBack(db, connection, tableName, recordUid, row, shown);
      }
    });
    throw RollBack();
  });
  try {
    round.waitForFinished();
  } catch (const RollBack&) {
  }
  return 0;
}
