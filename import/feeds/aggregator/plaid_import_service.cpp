#include "import/feeds/aggregator/plaid_import_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "core/future_watch.h"
#include "core/uid.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/tables/transactions_table.h"
#include "import/statements/bank_feed_import_service.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

const QString kRemoved = QString::fromLatin1(kPlaidRemovedPrefix);
constexpr std::size_t kIdsPerLookup = 400;

enum class ModifyResult { applied, keptConfirmed, keptEdited, unchanged };

bool isConfirmed(qint64 state) {
  return state == code(TransactionState::cleared) || state == code(TransactionState::reconciled);
}

std::optional<QString> nonEmptySetting(AppDatabase& db, TransactionContext& tx, QLatin1StringView key) {
  std::optional<QString> value = db.getSetting(tx, QString(key));
  if (value && value->isEmpty()) value.reset();
  return value;
}

// The live rows of the account that carry one of the ids as their Plaid
// id, by that id: found through the id's index ("+" keeps the account's
// index out), not by reading the account's rows.
std::map<QString, Transaction> liveFeedRows(AppDatabase& db, Connection& connection, qint64 accountId,
                                            const QStringList& ids) {
  std::map<QString, Transaction> rows;
  for (qsizetype from = 0; from < ids.size(); from += static_cast<qsizetype>(kIdsPerLookup)) {
    const QStringList part = ids.mid(from, static_cast<qsizetype>(kIdsPerLookup));
    Statement select = connection.prepare(QStringLiteral("SELECT * FROM transactions WHERE plaid_transaction_id IN (") +
                                          internal::placeholders(static_cast<std::size_t>(part.size())) +
                                          QStringLiteral(") AND +account_id = ? AND deleted_at IS NULL ORDER BY id"));
    std::vector<SqlValue> arguments(part.cbegin(), part.cend());
    arguments.emplace_back(accountId);
    select.bindAll(arguments);
    while (select.step()) {
      Transaction row = db.transactions().map(select.row());
      const QString id = *row.plaidTransactionId;
      rows.emplace(id, std::move(row));
    }
  }
  return rows;
}

// Rows of any account, live or deleted, under one of the uids, by id.
std::vector<Transaction> rowsByUid(AppDatabase& db, Connection& connection, const QStringList& uids) {
  Statement select = connection.prepare(QStringLiteral("SELECT * FROM transactions WHERE uid IN (") +
                                        internal::placeholders(static_cast<std::size_t>(uids.size())) +
                                        QStringLiteral(") ORDER BY id"));
  std::vector<SqlValue> arguments(uids.cbegin(), uids.cend());
  select.bindAll(arguments);
  std::vector<Transaction> rows;
  while (select.step()) rows.push_back(db.transactions().map(select.row()));
  return rows;
}

// The values a feed transaction gives a row: date, type, magnitude, number
// and comment.
TransactionsCompanion feedValues(const TransactionInfo& info) {
  const TransactionToInsert values = infoToTransaction(info);
  return TransactionsCompanion{.date = values.date,
                               .type = static_cast<qint64>(values.type),
                               .amount = values.amount,
                               .number = values.number,
                               .comment = values.comment};
}

void updateRow(AppDatabase& db, TransactionContext& tx, qint64 rowId, TransactionsCompanion changes) {
  const TransactionsTable& table = db.transactions();
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        changes.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
        table.update(tx.connection(), changes, u"id = ?", {SqlValue(rowId)});
      },
      StampedRows{.ids = {rowId}});
}

ModifyResult modifyRow(AppDatabase& db, TransactionContext& tx, const Transaction& row, const TransactionInfo& info,
                       const std::optional<QDateTime>& batchCreatedAt) {
  if (isConfirmed(row.state)) return ModifyResult::keptConfirmed;
  if (batchCreatedAt && row.updatedAt && row.updatedAt->millis() > batchCreatedAt->toMSecsSinceEpoch()) {
    return ModifyResult::keptEdited;
  }
  const TransactionToInsert values = infoToTransaction(info);
  const std::optional<qint64> payeeId =
      values.payeeName.trimmed().isEmpty() ? row.payeeId : std::optional(getOrCreatePayee(db, tx, values.payeeName));
  if (row.date == values.date && row.type == values.type && row.amount == values.amount &&
      row.number == values.number && row.comment == values.comment && row.payeeId == payeeId) {
    return ModifyResult::unchanged;
  }
  TransactionsCompanion changes = feedValues(info);
  changes.payeeId = payeeId;
  updateRow(db, tx, row.id, std::move(changes));
  return ModifyResult::applied;
}

void restateRow(AppDatabase& db, TransactionContext& tx, const Transaction& row, const PlaidTxn& posted) {
  TransactionsCompanion changes = isConfirmed(row.state) ? TransactionsCompanion{} : feedValues(posted.info);
  changes.plaidTransactionId = std::optional(posted.transactionId);
  updateRow(db, tx, row.id, std::move(changes));
}

void reviveRow(AppDatabase& db, TransactionContext& tx, const Transaction& row, qint64 accountId,
               const PlaidTxn& incoming) {
  TransactionsCompanion changes = feedValues(incoming.info);
  changes.accountId = accountId;
  changes.state = static_cast<qint64>(code(TransactionState::imported));
  changes.plaidTransactionId = std::optional(incoming.transactionId);
  changes.deletedAt = std::optional<StoredMoment>();
  updateRow(db, tx, row.id, std::move(changes));
}

// What the ledger step of apply leaves for the writer.
struct ApplyStep {
  PlaidApplyReport report;
  QList<TransactionInfo> queued;
  std::map<QString, QString> uidByFitid;
};

struct ApplyInput {
  qint64 accountId = 0;
  QList<PlaidTxn> txns;
  std::optional<QDateTime> batchCreatedAt;
  std::set<QString> modifiedIds;
  QString salt;
  QStringList alternateSalts;
  std::shared_ptr<PlaidSeenIds> seen;
};

// On the worker: every change but the insertions, each in its own
// transaction.
ApplyStep applyChanges(AppDatabase& db, Connection& connection, const ApplyInput& in) {
  ApplyStep step;
  PlaidApplyReport& report = step.report;
  PlaidSeenIds& seen = *in.seen;
  std::set<QString> superseded;
  std::set<QString> named;
  for (const PlaidTxn& txn : in.txns) {
    named.insert(txn.transactionId);
    if (txn.pendingTransactionId) {
      superseded.insert(*txn.pendingTransactionId);
      named.insert(*txn.pendingTransactionId);
    }
  }
  const std::map<QString, Transaction> live =
      liveFeedRows(db, connection, in.accountId, QStringList(named.cbegin(), named.cend()));
  std::set<QString> handled;
  std::set<QString> takenUids;

  for (const PlaidTxn& txn : in.txns) {
    const QString& id = txn.transactionId;
    if (superseded.contains(id) || !handled.insert(id).second) {
      ++report.skipped;
      continue;
    }
    if (const auto own = live.find(id); own != live.end()) {
      if (!in.modifiedIds.contains(id)) {
        ++report.skipped;
        continue;
      }
      const std::optional<QDateTime> moment = seen.contains(id) ? std::nullopt : in.batchCreatedAt;
      switch (db.runInTransaction<ModifyResult>(
          connection, [&](TransactionContext& tx) { return modifyRow(db, tx, own->second, txn.info, moment); })) {
        case ModifyResult::applied:
          ++report.modified;
          seen.insert(id);
          break;
        case ModifyResult::keptConfirmed:
          ++report.keptConfirmed;
          break;
        case ModifyResult::keptEdited:
          ++report.keptEdited;
          break;
        case ModifyResult::unchanged:
          ++report.skipped;
          break;
      }
      continue;
    }
    if (txn.pendingTransactionId) {
      if (const auto pending = live.find(*txn.pendingTransactionId); pending != live.end()) {
        db.runInTransaction<void>(connection,
                                  [&](TransactionContext& tx) { restateRow(db, tx, pending->second, txn); });
        ++report.restated;
        seen.insert(id);
        continue;
      }
    }

    const QString& base = txn.pendingTransactionId ? *txn.pendingTransactionId : id;
    QString uid = plaidRowUid(in.salt, base);
    if (takenUids.contains(uid)) uid = plaidRowUid(in.salt, id);
    QStringList candidates{uid};
    for (const QString& alternate : in.alternateSalts) candidates.append(plaidRowUid(alternate, base));
    const std::vector<Transaction> found = rowsByUid(db, connection, candidates);
    if (found.empty()) {
      takenUids.insert(uid);
      step.queued.append(txn.info);
      step.uidByFitid.emplace(id, uid);
      seen.insert(id);
      continue;
    }
    const bool anyLive = std::ranges::any_of(found, [](const Transaction& row) { return !row.deletedAt; });
    if (anyLive || !txn.pendingTransactionId) {
      ++report.skipped;
      continue;
    }
    const QString withdrawn = kRemoved + *txn.pendingTransactionId;
    const auto revivable =
        std::ranges::find_if(found, [&](const Transaction& row) { return row.plaidTransactionId == withdrawn; });
    if (revivable == found.end()) {
      ++report.skipped;
      continue;
    }
    db.runInTransaction<void>(connection,
                              [&](TransactionContext& tx) { reviveRow(db, tx, *revivable, in.accountId, txn); });
    ++report.revived;
    seen.insert(id);
  }
  return step;
}

PlaidRemovalCounts removeRows(AppDatabase& db, Connection& connection, const QStringList& ids) {
  PlaidRemovalCounts counts;
  for (const QString& id : ids) {
    db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
      Statement select = tx.connection().prepare(
          "SELECT id, state FROM transactions WHERE plaid_transaction_id = ? AND deleted_at IS NULL LIMIT 2");
      select.bind(1, id);
      if (!select.step()) return;
      const qint64 rowId = select.row().integer(0);
      const qint64 state = select.row().integer(1);
      if (select.step()) {
        throw StateError("two live transactions carry the aggregator id " + id.toStdString());
      }
      if (isConfirmed(state)) {
        ++counts.keptConfirmed;
        return;
      }
      const TransactionsTable& table = db.transactions();
      db.writeStamped(
          tx, table,
          [&](const QDateTime& stamp) {
            const StoredMoment moment(stamp);
            table.update(tx.connection(),
                         TransactionsCompanion{.plaidTransactionId = std::optional(kRemoved + id),
                                               .updatedAt = std::optional(moment),
                                               .deletedAt = std::optional(moment)},
                         u"id = ?", {SqlValue(rowId)});
          },
          StampedRows{.ids = {rowId}});
      ++counts.removed;
    });
  }
  return counts;
}

std::set<QString> knownIds(Connection& connection, const QStringList& ids) {
  std::set<QString> known;
  for (qsizetype from = 0; from < ids.size(); from += static_cast<qsizetype>(kIdsPerLookup)) {
    const QStringList part = ids.mid(from, static_cast<qsizetype>(kIdsPerLookup));
    std::vector<SqlValue> arguments;
    arguments.reserve(static_cast<std::size_t>(part.size()) * 2);
    for (const QString& id : part) arguments.emplace_back(id);
    for (const QString& id : part) arguments.emplace_back(kRemoved + id);
    Statement select = connection.prepare(QStringLiteral("SELECT DISTINCT plaid_transaction_id FROM transactions "
                                                         "WHERE plaid_transaction_id IN (") +
                                          internal::placeholders(arguments.size()) + u')');
    select.bindAll(arguments);
    while (select.step()) {
      const QString carried = select.row().text(0);
      known.insert(carried.startsWith(kRemoved) ? carried.mid(kRemoved.size()) : carried);
    }
  }
  return known;
}

}  // namespace

PlaidApplyReport PlaidApplyReport::plus(const PlaidApplyReport& other) const {
  PlaidApplyReport sum = *this;
  sum.added += other.added;
  sum.skipped += other.skipped;
  sum.matched += other.matched;
  sum.restated += other.restated;
  sum.modified += other.modified;
  sum.removed += other.removed;
  sum.keptConfirmed += other.keptConfirmed;
  sum.keptEdited += other.keptEdited;
  sum.revived += other.revived;
  sum.warnings += other.warnings;
  return sum;
}

QString plaidUidSalt(AppDatabase& db, TransactionContext& tx) {
  if (std::optional<QString> cloud = nonEmptySetting(db, tx, settingKeys::kSyncDocumentUid)) return *cloud;
  if (std::optional<QString> own = nonEmptySetting(db, tx, settingKeys::kDocumentUid)) return *own;
  throw StateError(kPlaidNoUidSalt);
}

QStringList plaidAlternateUidSalts(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> own = nonEmptySetting(db, tx, settingKeys::kDocumentUid);
  if (!own || *own == plaidUidSalt(db, tx)) return {};
  return {*own};
}

QString plaidRowUid(const QString& salt, const QString& id) { return derivedUid(QStringLiteral("plaid"), {salt, id}); }

QFuture<PlaidApplyReport> PlaidImportService::apply(qint64 accountId, QList<PlaidTxn> txns,
                                                    std::optional<QDateTime> batchCreatedAt,
                                                    std::set<QString> modifiedIds, QString salt,
                                                    QStringList alternateSalts, std::shared_ptr<PlaidSeenIds> seen) {
  if (!seen) seen = std::make_shared<PlaidSeenIds>();
  AppDatabase* const db = db_;
  BankFeedImportService* const writer = writer_;
  auto input = std::make_shared<const ApplyInput>(ApplyInput{accountId, std::move(txns), std::move(batchCreatedAt),
                                                             std::move(modifiedIds), std::move(salt),
                                                             std::move(alternateSalts), std::move(seen)});
  QFuture<ApplyStep> changed =
      db->run<ApplyStep>([db, input](Connection& connection) { return applyChanges(*db, connection, *input); });
  return thenOn(application(), changed, [writer, accountId](const ApplyStep& step) -> QFuture<PlaidApplyReport> {
    if (step.queued.isEmpty()) return QtFuture::makeReadyFuture(step.report);
    BankFeedRunOptions options{.persistFitidAsPlaidId = true, .uidByFitid = step.uidByFitid};
    return thenOn(application(), writer->runInfos(accountId, step.queued, std::move(options)),
                  [report = step.report](const BankFeedImportReport& inserted) {
                    PlaidApplyReport sum = report;
                    sum.added += inserted.added;
                    sum.matched += inserted.markedImported;
                    sum.skipped += inserted.duplicatesSkipped;
                    sum.warnings += inserted.warnings;
                    return sum;
                  });
  });
}

QFuture<PlaidRemovalCounts> PlaidImportService::applyRemovals(QStringList ids) {
  if (ids.isEmpty()) return QtFuture::makeReadyFuture(PlaidRemovalCounts{});
  AppDatabase* const db = db_;
  return settledOn(application(), db->run<PlaidRemovalCounts>([db, ids = std::move(ids)](Connection& connection) {
    return removeRows(*db, connection, ids);
  }));
}

QFuture<std::set<QString>> PlaidImportService::knownPlaidIds(QStringList ids) {
  if (ids.isEmpty()) return QtFuture::makeReadyFuture(std::set<QString>());
  return settledOn(application(), db_->run<std::set<QString>>(
                                      [ids = std::move(ids)](Connection& connection) { return knownIds(connection, ids); }));
}

}  // namespace pv
