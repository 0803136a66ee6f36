#include "cloud/sync/transaction_children.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "cloud/keys/codec/record_codec.h"
#include "cloud/sync/apply_outcome.h"
#include "cloud/sync/wire_row.h"
#include "core/validation.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

const QString kTransactionSplits = QStringLiteral("transaction_splits");
const QString kTransactionTags = QStringLiteral("transaction_tags");

QString sortedAndJoined(std::vector<QString> parts) {
  std::sort(parts.begin(), parts.end());
  QString joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += QChar(0x0002);
    joined += parts[i];
  }
  return joined;
}

bool consistent(const std::vector<WireLine>& lines, const Decimal& amount) {
  if (lines.empty()) return false;
  std::vector<Decimal> amounts;
  amounts.reserve(lines.size());
  for (const WireLine& line : lines) {
    std::optional<Decimal> parsed = line.amount();
    if (!parsed) return false;
    amounts.push_back(std::move(*parsed));
  }
  return Validate::splitsSumToParent(amount, amounts).isValid();
}

qint64 newestLine(const std::vector<WireLine>& lines) {
  qint64 newest = 0;
  for (const WireLine& line : lines) newest = std::max(newest, line.u.value_or(0));
  return newest;
}

ChildDecision greaterWins(const QString& incoming, const QString& local) {
  if (incoming == local) return ChildDecision::same;
  return incoming > local ? ChildDecision::incomingWins : ChildDecision::localWins;
}

ChildDecision decideLines(const std::vector<WireLine>& incoming, const Decimal& incomingAmount,
                          const std::vector<WireLine>& local, const Decimal& localAmount) {
  const QString incomingText = canonicalLines(incoming);
  const QString localText = canonicalLines(local);
  if (incomingText == localText) return ChildDecision::same;
  const bool incomingConsistent = consistent(incoming, incomingAmount);
  if (incomingConsistent != consistent(local, localAmount)) {
    return incomingConsistent ? ChildDecision::incomingWins : ChildDecision::localWins;
  }
  const qint64 incomingNewest = newestLine(incoming);
  const qint64 localNewest = newestLine(local);
  if (incomingNewest != localNewest) {
    return incomingNewest > localNewest ? ChildDecision::incomingWins : ChildDecision::localWins;
  }
  return greaterWins(incomingText, localText);
}

std::optional<Decimal> parsedAmount(const std::optional<QString>& text) {
  return text ? Decimal::parse(QStringView(*text)) : std::nullopt;
}

// A parent row's local id; absent (and nothing missing) when the uid is gone.
struct Lookup {
  std::optional<qint64> id;
  bool missing = false;
};

Lookup lookUp(Connection& connection, const QString& table, const QString& uid) {
  if (const std::optional<qint64> id = localIdOfUid(connection, table, uid)) return {id, false};
  return {std::nullopt, !isGone(connection, uid)};
}

ResolvedChildren missingParent(const QString& table, const QString& uid) {
  ResolvedChildren missing;
  missing.missing = table + u':' + uid;
  return missing;
}

}  // namespace

QString toString(ChildDecision decision) {
  switch (decision) {
    case ChildDecision::same:
      return QStringLiteral("ChildDecision.same");
    case ChildDecision::localWins:
      return QStringLiteral("ChildDecision.localWins");
    case ChildDecision::incomingWins:
      return QStringLiteral("ChildDecision.incomingWins");
  }
  return {};
}

QString canonicalLines(const std::vector<WireLine>& lines) {
  std::vector<QString> texts;
  texts.reserve(lines.size());
  const QChar unit(0x0001);
  for (const WireLine& line : lines) {
    const std::optional<Decimal> amount = line.amount();
    texts.push_back((amount ? amount->toString() : line.a) + unit + line.k.value_or(QString()) + unit +
                    line.x.value_or(QString()) + unit + line.c);
  }
  return sortedAndJoined(std::move(texts));
}

QString canonicalTags(const std::vector<QString>& tagUids) { return sortedAndJoined(tagUids); }

ChildDecisions decideChildren(const WireChildren& incoming, const Decimal& incomingAmount, const WireChildren& local,
                              const Decimal& localAmount) {
  static const std::vector<WireLine> noLines;
  static const std::vector<QString> noTags;
  ChildDecisions decisions;
  if (incoming.s) decisions.lines = decideLines(*incoming.s, incomingAmount, local.s.value_or(noLines), localAmount);
  if (incoming.t) decisions.tags = greaterWins(canonicalTags(*incoming.t), canonicalTags(local.t.value_or(noTags)));
  return decisions;
}

ChildDecisions decideChildrenAtTie(TransactionContext& tx, qint64 localId, const std::optional<QString>& localAmountText,
                                   const std::optional<QString>& incomingAmount, const WireChildren& incoming) {
  const WireChildren local = readLocalChildren(tx, localId, false);
  const Decimal localAmount = parsedAmount(localAmountText).value_or(Decimal());
  const Decimal incomingValue = parsedAmount(incomingAmount).value_or(localAmount);
  return decideChildren(incoming, incomingValue, local, localAmount);
}

bool holdsChildrenTheRecordLacks(TransactionContext& tx, qint64 localId, const std::optional<QString>& localAmountText,
                                 const std::optional<QString>& incomingAmount,
                                 const std::optional<WireChildren>& incoming) {
  const bool lacksLines = !incoming || !incoming->s;
  const bool lacksTags = !incoming || !incoming->t;
  if (!lacksLines && !lacksTags) return false;
  const WireChildren local = readLocalChildren(tx, localId, false);
  const bool heldLines = lacksLines && !local.s->empty();
  const bool heldTags = lacksTags && !local.t->empty();
  if (!heldLines && !heldTags) return false;
  if (heldLines) {
    std::optional<Decimal> amount = parsedAmount(incomingAmount);
    if (!amount) amount = parsedAmount(localAmountText);
    for (const WireLine& line : *local.s) {
      if (!line.amount()) return false;
    }
    return consistent(*local.s, amount.value_or(Decimal()));
  }
  return true;
}

bool childrenFitTheBucket(AppDatabase& db, TransactionContext& tx, const QString& transactionUid) {
  const QString recordType = QStringLiteral("Transaction");
  try {
    const std::optional<OrderedJson> row = readRowForPush(db, tx, recordType, transactionUid, true);
    if (!row || !row->contains("$children")) return false;
    return syncRecordFitsBucket(recordType, *row);
  } catch (const WireParentUnavailable&) {
    return false;
  }
}

ResolvedChildren resolveChildren(TransactionContext& tx, const WireChildren& taken) {
  Connection& connection = tx.connection();
  ResolvedChildren resolved;
  if (taken.s) {
    std::vector<ResolvedLine> lines;
    lines.reserve(taken.s->size());
    for (const WireLine& line : *taken.s) {
      ResolvedLine out{line.a, std::nullopt, line.c, std::nullopt, line.u};
      if (line.k) {
        const Lookup category = lookUp(connection, QStringLiteral("categories"), *line.k);
        if (category.missing) return missingParent(QStringLiteral("categories"), *line.k);
        out.categoryId = category.id;
      }
      if (line.x) {
        const Lookup account = lookUp(connection, QStringLiteral("accounts"), *line.x);
        if (account.missing) return missingParent(QStringLiteral("accounts"), *line.x);
        out.transferAccountId = account.id;
      }
      lines.push_back(std::move(out));
    }
    resolved.lines = std::move(lines);
  }
  if (taken.t) {
    std::vector<qint64> tagIds;
    for (const QString& uid : *taken.t) {
      const Lookup tag = lookUp(connection, QStringLiteral("tags"), uid);
      if (tag.missing) return missingParent(QStringLiteral("tags"), uid);
      if (tag.id) tagIds.push_back(*tag.id);
    }
    resolved.tagIds = std::move(tagIds);
  }
  return resolved;
}

void writeChildren(AppDatabase& db, TransactionContext& tx, const QString& transactionUid, qint64 stampSecs,
                   const ResolvedChildren& children) {
  Connection& connection = tx.connection();
  const std::optional<qint64> transactionId = localIdOfUid(connection, QStringLiteral("transactions"), transactionUid);
  if (!transactionId) return;
  const auto optionalId = [](const std::optional<qint64>& id) { return id ? SqlValue(*id) : SqlValue(SqlNull{}); };
  if (children.lines) {
    CachedStatement clear =
        connection.prepareCached(std::string_view("DELETE FROM transaction_splits WHERE transaction_id = ?"));
    clear->bind(1, *transactionId);
    clear->run();
    CachedStatement insert = connection.prepareCached(std::string_view(
        "INSERT INTO transaction_splits (transaction_id, category_id, transfer_account_id, amount, comment, uid, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const ResolvedLine& line : *children.lines) {
      insert->bind(1, *transactionId)
          .bind(2, optionalId(line.categoryId))
          .bind(3, optionalId(line.transferAccountId))
          .bind(4, line.amount)
          .bind(5, line.comment)
          .bind(6, db.clientDefaults().newUid())
          .bind(7, line.updatedAtSecs.value_or(stampSecs));
      insert->run();
      insert->reset();
    }
    notifyTableWrite(db, connection, kTransactionSplits);
  }
  if (children.tagIds) {
    CachedStatement clear =
        connection.prepareCached(std::string_view("DELETE FROM transaction_tags WHERE transaction_id = ?"));
    clear->bind(1, *transactionId);
    clear->run();
    CachedStatement insert = connection.prepareCached(std::string_view(
        "INSERT INTO transaction_tags (transaction_id, tag_id, uid, updated_at) VALUES (?, ?, ?, ?)"));
    for (const qint64 tagId : *children.tagIds) {
      insert->bind(1, *transactionId).bind(2, tagId).bind(3, db.clientDefaults().newUid()).bind(4, stampSecs);
      insert->run();
      insert->reset();
    }
    notifyTableWrite(db, connection, kTransactionTags);
  }
}

}  // namespace pv
