// What row application does with a transaction's split lines and tags, which
// travel inside its wire row: which side wins each part at a tie of the
// transaction's stamps (the same answer on every device), the turning of the
// incoming children's uids into local ids, the replacing of the local
// children, and whether the local transaction holds children an incoming
// record lacks and still fits one sync record. Worker thread only, inside the
// pull's transaction; database failures throw DatabaseError.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "core/json_text.h"
#include "database/schema/wire_children.h"

namespace pv {

class AppDatabase;
class TransactionContext;

enum class ChildDecision { same, localWins, incomingWins };

// "ChildDecision.same", ...
[[nodiscard]] QString toString(ChildDecision decision);

struct ChildDecisions {
  ChildDecision lines = ChildDecision::same;
  ChildDecision tags = ChildDecision::same;
  friend bool operator==(const ChildDecisions&, const ChildDecisions&) = default;
};

// One line with its uids turned into local ids.
struct ResolvedLine {
  QString amount;
  std::optional<qint64> categoryId;
  QString comment;
  std::optional<qint64> transferAccountId;
  std::optional<qint64> updatedAtSecs;
  friend bool operator==(const ResolvedLine&, const ResolvedLine&) = default;
};

// When `missing` is set ("categories:<uid>", the first parent that has not
// arrived), the other two are absent.
struct ResolvedChildren {
  std::optional<std::vector<ResolvedLine>> lines;
  std::optional<std::vector<qint64>> tagIds;
  std::optional<QString> missing;
};

// Order-free texts of the lines (amounts in their shortest form; stamps and
// formulas left out) and of the tags. Pure.
[[nodiscard]] QString canonicalLines(const std::vector<WireLine>& lines);
[[nodiscard]] QString canonicalTags(const std::vector<QString>& tagUids);

// Lines that add up to the amount's absolute value win over lines that do
// not; else the newer newest line, then the greater text. Tags: the greater
// text. An absent incoming part is `same`. Pure; depends only on the two
// sides' contents.
[[nodiscard]] ChildDecisions decideChildren(const WireChildren& incoming, const Decimal& incomingAmount,
                                            const WireChildren& local, const Decimal& localAmount);

// The decisions against the children stored for the local transaction `localId`
// (its amount `localAmountText`); the incoming amount is `incomingAmount`
// when it reads, else the local one.
[[nodiscard]] ChildDecisions decideChildrenAtTie(TransactionContext& tx, qint64 localId,
                                                 const std::optional<QString>& localAmountText,
                                                 const std::optional<QString>& incomingAmount,
                                                 const WireChildren& incoming);

// Whether the local transaction holds lines or tags that the record (without
// children: none) does not tell; lines count only while they add up to the
// transaction's amount.
[[nodiscard]] bool holdsChildrenTheRecordLacks(TransactionContext& tx, qint64 localId,
                                               const std::optional<QString>& localAmountText,
                                               const std::optional<QString>& incomingAmount,
                                               const std::optional<WireChildren>& incoming);

// Whether the transaction with its children, as it would be pushed, fits one
// sync record; false without a row, without children or with a child whose
// parent has no uid yet.
[[nodiscard]] bool childrenFitTheBucket(AppDatabase& db, TransactionContext& tx, const QString& transactionUid);

// A uid that no row has resolves to nothing when it is gone, else it is
// missing. A gone tag is left out.
[[nodiscard]] ResolvedChildren resolveChildren(TransactionContext& tx, const WireChildren& taken);

// Replaces each present part of the transaction's children: new uids, each
// line's stamp or else `stampSecs`. Nothing when no transaction has the uid.
void writeChildren(AppDatabase& db, TransactionContext& tx, const QString& transactionUid, qint64 stampSecs,
                   const ResolvedChildren& children);

}  // namespace pv
