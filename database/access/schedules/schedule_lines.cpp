#include "database/access/schedules/schedule_lines.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "core/validation.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/internal/sql_text.h"
#include "database/schema/ledger_codes.h"
#include "database/engine/result_row.h"
#include "database/schema/schedule_children.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/tags_table.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

// The uid of each id of one table; a NULL uid reads as the empty text.
std::map<qint64, QString> uidsById(TransactionContext& tx, const TableBase& table, const std::set<qint64>& ids) {
  std::map<qint64, QString> uids;
  const std::vector<qint64> list(ids.begin(), ids.end());
  const QString name = internal::quotedIdentifier(table.sqlName());
  for (const std::vector<qint64>& chunk : chunksOf(list)) {
    Statement select = tx.connection().prepare(QStringLiteral("SELECT id, uid FROM ") + name +
                                               QStringLiteral(" WHERE id IN (") +
                                               internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) {
      uids.emplace(select.row().integer(0), select.row().isNull(1) ? QString() : select.row().text(1));
    }
  }
  for (const qint64 id : ids) {
    const auto found = uids.find(id);
    if (found == uids.end() || found->second.isEmpty()) {
      throw StateError(table.sqlName().toStdString() + " row " + std::to_string(id) +
                       " has no uid: a schedule cannot name it");
    }
  }
  return uids;
}

std::optional<QString> uidOf(const std::map<qint64, QString>& uids, const std::optional<qint64>& id) {
  if (!id.has_value()) return std::nullopt;
  return uids.at(*id);
}

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Row ids of the uids found in `table`.
std::map<QString, qint64> resolved(AppDatabase& db, TransactionContext& tx, const TableBase& table,
                                   const std::set<QString>& uids) {
  if (uids.empty()) return {};
  const std::vector<QString> list(uids.begin(), uids.end());
  return idsByUid(db, tx, table, list);
}

std::optional<qint64> idOf(const std::map<QString, qint64>& ids, const std::optional<QString>& uid, bool& missing) {
  if (!uid.has_value()) return std::nullopt;
  const auto found = ids.find(*uid);
  if (found == ids.end()) {
    missing = true;
    return std::nullopt;
  }
  return found->second;
}

}  // namespace

QString toString(ScheduleLinesIssue issue) {
  switch (issue) {
    case ScheduleLinesIssue::malformed:
      return QStringLiteral("ScheduleLinesIssue.malformed");
    case ScheduleLinesIssue::missingReference:
      return QStringLiteral("ScheduleLinesIssue.missingReference");
    case ScheduleLinesIssue::doNotTotal:
      return QStringLiteral("ScheduleLinesIssue.doNotTotal");
    case ScheduleLinesIssue::formula:
      return QStringLiteral("ScheduleLinesIssue.formula");
    case ScheduleLinesIssue::transferSchedule:
      return QStringLiteral("ScheduleLinesIssue.transferSchedule");
  }
  return {};
}

std::optional<QString> encodeScheduleLines(AppDatabase& db, TransactionContext& tx, std::span<const SplitDraft> lines,
                                           std::span<const qint64> tagIds) {
  if (lines.empty() && tagIds.empty()) return std::nullopt;
  std::set<qint64> categoryIds;
  std::set<qint64> accountIds;
  for (const SplitDraft& line : lines) {
    if (line.categoryId) categoryIds.insert(*line.categoryId);
    if (line.transferAccountId) accountIds.insert(*line.transferAccountId);
  }
  const std::set<qint64> tags(tagIds.begin(), tagIds.end());
  const std::map<qint64, QString> categoryUids = uidsById(tx, db.categories(), categoryIds);
  const std::map<qint64, QString> accountUids = uidsById(tx, db.accounts(), accountIds);
  const std::map<qint64, QString> tagUids = uidsById(tx, db.tags(), tags);

  ScheduleChildren children;
  for (const SplitDraft& line : lines) {
    ScheduleChildLine child;
    child.amount = line.amount;
    child.categoryUid = uidOf(categoryUids, line.categoryId);
    child.transferAccountUid = uidOf(accountUids, line.transferAccountId);
    child.comment = line.comment;
    child.amountExpression = line.amountExpression.value_or(QString());
    child.transferAmountExpression = line.transferAmountExpression.value_or(QString());
    children.lines.push_back(std::move(child));
  }
  for (const auto& [id, uid] : tagUids) children.tagUids.push_back(uid);  // ascending ids
  return writeScheduleChildren(children);
}

ScheduleLinesRead readScheduleLinesOf(AppDatabase& db, TransactionContext& tx, const std::optional<QString>& children,
                                      const std::optional<Decimal>& amount, std::optional<TransactionType> type) {
  const ScheduleChildrenRead decoded = readScheduleChildren(children);
  const auto* stored = std::get_if<ScheduleChildren>(&decoded);
  if (stored == nullptr) return ScheduleLinesRead{.issue = ScheduleLinesIssue::malformed};
  if (stored->empty()) return {};

  std::set<QString> categoryUids;
  std::set<QString> accountUids;
  for (const ScheduleChildLine& line : stored->lines) {
    if (line.categoryUid) categoryUids.insert(*line.categoryUid);
    if (line.transferAccountUid) accountUids.insert(*line.transferAccountUid);
  }
  const std::set<QString> tagUids(stored->tagUids.begin(), stored->tagUids.end());
  const std::map<QString, qint64> categoryIds = resolved(db, tx, db.categories(), categoryUids);
  const std::map<QString, qint64> accountIds = resolved(db, tx, db.accounts(), accountUids);
  const std::map<QString, qint64> tagIds = resolved(db, tx, db.tags(), tagUids);

  ScheduleLinesRead read;
  bool missing = false;
  for (const ScheduleChildLine& line : stored->lines) {
    SplitDraft draft;
    draft.categoryId = idOf(categoryIds, line.categoryUid, missing);
    draft.transferAccountId = idOf(accountIds, line.transferAccountUid, missing);
    draft.amount = line.amount;
    draft.comment = line.comment;
    draft.amountExpression = nonEmpty(line.amountExpression);
    draft.transferAmountExpression = nonEmpty(line.transferAmountExpression);
    if (!line.amountExpression.isEmpty()) read.formulaTexts.push_back(line.amountExpression);
    if (!line.transferAmountExpression.isEmpty()) read.formulaTexts.push_back(line.transferAmountExpression);
    read.lines.push_back(std::move(draft));
  }
  for (const QString& uid : stored->tagUids) {
    const auto found = tagIds.find(uid);
    if (found == tagIds.end()) {
      missing = true;
    } else if (std::find(read.tagIds.begin(), read.tagIds.end(), found->second) == read.tagIds.end()) {
      read.tagIds.push_back(found->second);
    }
  }

  const auto totals = [&] {
    std::vector<Decimal> amounts;
    for (const SplitDraft& line : read.lines) amounts.push_back(line.amount);
    return Validate::splitsSumToParent(*amount, amounts).isValid();
  };
  if (type == TransactionType::transfer && !read.lines.empty()) {
    read.issue = ScheduleLinesIssue::transferSchedule;
  } else if (!read.formulaTexts.isEmpty()) {
    read.issue = ScheduleLinesIssue::formula;
  } else if (missing) {
    read.issue = ScheduleLinesIssue::missingReference;
  } else if (amount.has_value() && !read.lines.empty() && !totals()) {
    read.issue = ScheduleLinesIssue::doNotTotal;
  }
  return read;
}

ScheduleLinesRead readScheduleLines(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule) {
  return readScheduleLinesOf(db, tx, schedule.children, schedule.amount, transactionTypeOfCode(schedule.type));
}

}  // namespace pv
