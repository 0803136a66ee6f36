#include "ledger/payees/payee_tidy_service.h"

#include <nlohmann/json.hpp>

#include <map>
#include <utility>

#include "core/clock.h"
#include "core/json_text.h"
#include "database/access/lists/payee_tidy_rows.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/tables/settings_table.h"

namespace pv {
namespace {

using TidyJson = nlohmann::ordered_json;

QString undoKey() { return QString(settingKeys::kPayeeTidyUndo); }

TidyJson jsonText(const QString& text) { return text.toStdString(); }
TidyJson jsonId(const std::optional<qint64>& id) { return id ? TidyJson(*id) : TidyJson(nullptr); }

QString textAt(const TidyJson& entry, std::size_t index) {
  return QString::fromStdString(entry.at(index).get<std::string>());
}
std::optional<qint64> idAt(const TidyJson& entry, std::size_t index) {
  const TidyJson& value = entry.at(index);
  if (value.is_null()) return std::nullopt;
  return value.get<qint64>();
}
qint64 requiredIdAt(const TidyJson& entry, std::size_t index) { return entry.at(index).get<qint64>(); }

// The record's entries, decoded in full before anything is written.
struct UndoRecord {
  std::vector<PayeeTidyPayeeRow> payees;
  struct Transaction {
    qint64 id = 0;
    std::optional<qint64> payeeBefore;
    QString commentBefore;
    std::optional<qint64> payeeAfter;
    QString commentAfter;
  };
  std::vector<Transaction> transactions;
  std::vector<PayeeMove> schedules;
  std::vector<PayeeMove> rules;
};

std::vector<PayeeMove> movesBack(const TidyJson& entries) {
  std::vector<PayeeMove> moves;
  for (const TidyJson& entry : entries.get_ref<const TidyJson::array_t&>()) {
    moves.push_back({requiredIdAt(entry, 0), idAt(entry, 1), idAt(entry, 2)});
  }
  return moves;
}

UndoRecord decodeUndoRecord(const QString& text) {
  const TidyJson record = parseOrderedJsonOrThrow(text.toStdString());
  UndoRecord decoded;
  for (const TidyJson& entry : record.at("payees").get_ref<const TidyJson::array_t&>()) {
    decoded.payees.push_back({requiredIdAt(entry, 0), textAt(entry, 1), entry.at(2).get<bool>(), idAt(entry, 3)});
  }
  for (const TidyJson& entry : record.at("tx").get_ref<const TidyJson::array_t&>()) {
    decoded.transactions.push_back(
        {requiredIdAt(entry, 0), idAt(entry, 1), textAt(entry, 2), idAt(entry, 3), textAt(entry, 4)});
  }
  decoded.schedules = movesBack(record.at("sched"));
  decoded.rules = movesBack(record.at("learn"));
  return decoded;
}

TidyJson payeeEntry(const PayeeTidyPayeeRow& row) {
  return TidyJson::array({row.id, jsonText(row.name), row.isActive, jsonId(row.defaultCategoryId)});
}

TidyJson referenceEntries(const std::vector<PayeeReference>& references, const std::map<qint64, qint64>& keptOf) {
  TidyJson entries = TidyJson::array();
  for (const PayeeReference& reference : references) {
    entries.push_back(TidyJson::array({reference.id, reference.payeeId, keptOf.at(reference.payeeId)}));
  }
  return entries;
}

std::vector<PayeeMove> movesTo(const std::vector<PayeeReference>& references, const std::map<qint64, qint64>& keptOf) {
  std::vector<PayeeMove> moves;
  for (const PayeeReference& reference : references) {
    moves.push_back({reference.id, keptOf.at(reference.payeeId), std::nullopt});
  }
  return moves;
}

PayeeTidyOutcome applyInside(AppDatabase& db, TransactionContext& tx, const PayeeTidyPlan& plan,
                             const std::vector<qint64>& absorbed) {
  const std::map<qint64, PayeeTidyPayeeRow> payees = payeeTidyPayeeRows(tx);
  const std::map<QString, qint64> categories = liveCategoryIdsByName(tx);
  const auto payeeRow = [&payees](qint64 id) -> const PayeeTidyPayeeRow& {
    const auto found = payees.find(id);
    if (found == payees.end()) throw StateError("a payee of the tidy no longer exists");
    return found->second;
  };

  TidyJson payeeEntries = TidyJson::array();
  std::vector<PayeeTidyPayeeUpdate> payeeUpdates;
  for (const PayeeTidyGroup& group : plan.groups) {
    const PayeeTidyPayeeRow& kept = payeeRow(group.keepPayeeId);
    std::optional<qint64> newDefault;
    if (group.reason == PayeeTidyReason::rule && !group.ruleCategory.isEmpty()) {
      const auto found = categories.find(group.ruleCategory);
      if (found != categories.end()) newDefault = found->second;
    }
    const bool renamed = kept.name.trimmed() != group.name();
    const bool newCategory = newDefault && newDefault != kept.defaultCategoryId;
    if (renamed || newCategory) {
      payeeEntries.push_back(payeeEntry(kept));
      PayeeTidyPayeeUpdate update{kept.id};
      if (renamed) update.name = group.name();
      if (newCategory) update.defaultCategoryId = newDefault;
      payeeUpdates.push_back(std::move(update));
    }
    for (const qint64 member : group.payeeIds) {
      if (member == group.keepPayeeId) continue;
      payeeEntries.push_back(payeeEntry(payeeRow(member)));
      payeeUpdates.push_back({member, std::nullopt, false, std::nullopt});
    }
  }

  std::vector<qint64> changed;
  changed.reserve(plan.changes.size());
  for (const TidyTransactionChange& change : plan.changes) changed.push_back(change.transactionId);
  const std::map<qint64, PayeeTidyTransactionRow> current = payeeTidyTransactionRows(tx, changed);
  TidyJson transactionEntries = TidyJson::array();
  std::vector<PayeeTidyTransactionUpdate> transactionUpdates;
  for (const TidyTransactionChange& change : plan.changes) {
    const auto found = current.find(change.transactionId);
    if (found == current.end()) continue;
    const PayeeTidyTransactionRow& row = found->second;
    const PayeeTidyGroup& group = plan.groups.at(std::size_t(change.groupIndex));
    const auto oldPayee = row.payeeId ? payees.find(*row.payeeId) : payees.end();
    // The memo from the comment as it stands now, so an edit or a sync since
    // the preview is kept.
    const QString memo =
        tidyMemo(row.comment, oldPayee == payees.end() ? QString() : oldPayee->second.name, group.name());
    if (row.payeeId == group.keepPayeeId && memo == row.comment) continue;
    transactionEntries.push_back(TidyJson::array(
        {change.transactionId, jsonId(row.payeeId), jsonText(row.comment), group.keepPayeeId, jsonText(memo)}));
    transactionUpdates.push_back({change.transactionId, std::optional<qint64>(group.keepPayeeId), memo});
  }

  std::map<qint64, qint64> keptOf;
  for (const PayeeTidyGroup& group : plan.groups) {
    for (const qint64 member : group.payeeIds) keptOf.emplace(member, group.keepPayeeId);
  }
  const std::vector<PayeeReference> schedules = liveSchedulesOfPayees(tx, absorbed);
  const std::vector<PayeeReference> rules = liveLearningRulesOfPayees(tx, absorbed);

  TidyJson record = TidyJson::object();
  record["v"] = 1;
  record["at"] = db.clock().now().toUTC().toString(Qt::ISODateWithMs).toStdString();
  record["payeesBefore"] = plan.stats.payeesBefore;
  record["payeesAfter"] = plan.stats.payeesAfter;
  record["payees"] = std::move(payeeEntries);
  record["tx"] = std::move(transactionEntries);
  record["sched"] = referenceEntries(schedules, keptOf);
  record["learn"] = referenceEntries(rules, keptOf);
  db.setSetting(tx, undoKey(), QString::fromStdString(dumpJson(record)));

  writePayeeTidyPayees(db, tx, payeeUpdates);
  const qint64 written = writePayeeTidyTransactions(db, tx, transactionUpdates);
  (void)moveSchedulePayees(db, tx, movesTo(schedules, keptOf));
  (void)moveLearningRulePayees(db, tx, movesTo(rules, keptOf));
  return {plan.stats.payeesBefore, plan.stats.payeesAfter, written};
}

qint64 undoInside(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> stored = db.getSetting(tx, undoKey());
  if (!stored) {
    throw PayeeTidyUndoError(PayeeTidyUndoProblem::nothingToUndo, QStringLiteral("There is no tidy to undo."));
  }
  const UndoRecord record = decodeUndoRecord(*stored);

  std::vector<qint64> payeeIds;
  for (const PayeeTidyPayeeRow& row : record.payees) payeeIds.push_back(row.id);
  if (!missingPayees(tx, payeeIds).empty()) {
    throw PayeeTidyUndoError(PayeeTidyUndoProblem::payeeDeleted,
                             QStringLiteral("A payee the tidy hid was permanently deleted since, so the tidy can no "
                                            "longer be undone exactly. Nothing was changed."));
  }
  std::vector<PayeeTidyPayeeUpdate> payees;
  for (const PayeeTidyPayeeRow& row : record.payees) {
    payees.push_back({row.id, row.name, row.isActive, std::optional<std::optional<qint64>>(row.defaultCategoryId)});
  }
  writePayeeTidyPayees(db, tx, payees);

  std::vector<qint64> transactionIds;
  for (const UndoRecord::Transaction& entry : record.transactions) transactionIds.push_back(entry.id);
  const std::map<qint64, PayeeTidyTransactionRow> current = payeeTidyTransactionRows(tx, transactionIds);
  std::vector<PayeeTidyTransactionUpdate> updates;
  for (const UndoRecord::Transaction& entry : record.transactions) {
    const auto found = current.find(entry.id);
    if (found == current.end()) continue;
    PayeeTidyTransactionUpdate update{entry.id};
    if (found->second.payeeId == entry.payeeAfter) update.payeeId = entry.payeeBefore;
    if (found->second.comment == entry.commentAfter) update.comment = entry.commentBefore;
    if (update.payeeId || update.comment) updates.push_back(std::move(update));
  }
  const qint64 restored = writePayeeTidyTransactions(db, tx, updates);
  (void)moveSchedulePayees(db, tx, record.schedules);
  (void)moveLearningRulePayees(db, tx, record.rules);
  db.clearSetting(tx, undoKey());
  return restored;
}

std::optional<PayeeTidyLog> logOf(const QString& text) {
  const TidyJson record = parseOrderedJsonOrThrow(text.toStdString());
  const QDateTime at =
      QDateTime::fromString(QString::fromStdString(record.at("at").get<std::string>()), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  PayeeTidyLog log{at.toLocalTime(), record.at("payeesBefore").get<qint64>(), record.at("payeesAfter").get<qint64>()};
  if (!record.at("tx").is_array()) return std::nullopt;
  return log;
}

}  // namespace

QString toString(PayeeTidyUndoProblem problem) {
  switch (problem) {
    case PayeeTidyUndoProblem::nothingToUndo:
      return QStringLiteral("PayeeTidyUndoProblem.nothingToUndo");
    case PayeeTidyUndoProblem::payeeDeleted:
      return QStringLiteral("PayeeTidyUndoProblem.payeeDeleted");
  }
  return QStringLiteral("PayeeTidyUndoProblem.nothingToUndo");
}

PayeeTidyUndoError::PayeeTidyUndoError(PayeeTidyUndoProblem problem, const QString& message)
    : StateError(message.toStdString()), problem_(problem), message_(message) {}

std::vector<PayeeTidyGroup> PayeeTidyService::renames(const PayeeTidyPlan& plan) {
  std::vector<PayeeTidyGroup> groups;
  for (const PayeeTidyGroup& group : plan.groups) {
    if (group.reason != PayeeTidyReason::unchanged || group.payeeIds.size() > 1) groups.push_back(group);
  }
  return groups;
}

QFuture<PayeeTidyPlan> DocumentPayeeTidyService::plan(std::set<QString> approvedClusters) {
  return db_.run<PayeeTidyPlan>([approved = std::move(approvedClusters)](Connection& connection) {
    const PayeeTidyInputs inputs = readPayeeTidyInputs(connection);
    std::vector<TidyPayee> payees;
    payees.reserve(inputs.payees.size());
    for (const PayeeTidyPayeeInput& payee : inputs.payees) payees.push_back({payee.id, payee.name, payee.useCount});
    std::vector<TidyTransaction> transactions;
    transactions.reserve(inputs.transactions.size());
    for (const PayeeTidyTransactionInput& row : inputs.transactions) {
      transactions.push_back({row.id, row.payeeId, row.comment});
    }
    const std::vector<TidyRule> rules =
        inputs.legacyPayload ? tidyRulesFromPayload(*inputs.legacyPayload) : std::vector<TidyRule>{};
    return planPayeeTidy(payees, rules, transactions, approved);
  });
}

QFuture<PayeeTidyOutcome> DocumentPayeeTidyService::apply(PayeeTidyPlan plan) {
  std::vector<qint64> absorbed;
  for (const PayeeTidyGroup& group : plan.groups) {
    for (const qint64 member : group.payeeIds) {
      if (member != group.keepPayeeId) absorbed.push_back(member);
    }
  }
  if (absorbed.empty() && plan.changes.empty() && renames(plan).empty()) {
    return QtFuture::makeReadyFuture(PayeeTidyOutcome{plan.stats.payeesBefore, plan.stats.payeesAfter, 0});
  }
  return db_.transaction<PayeeTidyOutcome>(
      [&db = db_, plan = std::move(plan), absorbed = std::move(absorbed)](TransactionContext& tx) {
        return applyInside(db, tx, plan, absorbed);
      });
}

QFuture<qint64> DocumentPayeeTidyService::undoLast() {
  return db_.transaction<qint64>([&db = db_](TransactionContext& tx) { return undoInside(db, tx); });
}

QFuture<std::optional<PayeeTidyLog>> DocumentPayeeTidyService::lastTidy() {
  return db_.run<std::optional<PayeeTidyLog>>([&db = db_](Connection& connection) -> std::optional<PayeeTidyLog> {
    try {
      const std::optional<QString> stored = readSetting(connection, db.settings(), undoKey());
      return stored ? logOf(*stored) : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  });
}

QFuture<std::map<qint64, QString>> DocumentPayeeTidyService::payeeNames() {
  return db_.run<std::map<qint64, QString>>([](Connection& connection) { return payeeNamesById(connection); });
}

}  // namespace pv
