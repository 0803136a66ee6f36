#include "database/access/lists/learned_categories.h"

#include <string_view>
#include <utility>
#include <variant>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/category_learning_rules_table.h"

namespace pv {
namespace {

// The rule column a rule kind is found by.
enum class RuleKey { payee, description };

// Kept by the connection: an import learns and looks up once per row.
constexpr std::string_view kLearnedOfPayee =
    R"(SELECT "id", "category_id", "hit_count" FROM "category_learning_rules" WHERE "payee_id" = ? LIMIT 1)";
constexpr std::string_view kLearnedOfDescription =
    R"(SELECT "id", "category_id", "hit_count" FROM "category_learning_rules" )"
    R"(WHERE "normalized_description" = ? LIMIT 1)";
constexpr std::string_view kLiveRuleOfPayee =
    R"(SELECT "category_id" FROM "category_learning_rules" WHERE "payee_id" = ? AND "deleted_at" IS NULL LIMIT 1)";
constexpr std::string_view kLiveRuleOfDescription =
    R"(SELECT "category_id" FROM "category_learning_rules" )"
    R"(WHERE "normalized_description" = ? AND "deleted_at" IS NULL LIMIT 1)";

void learn(AppDatabase& db, TransactionContext& tx, RuleKey key, const SqlValue& value, qint64 categoryId) {
  tx.transaction([&](TransactionContext& inner) {
    CachedStatement select = inner.connection().prepareCached(key == RuleKey::payee ? kLearnedOfPayee
                                                                                     : kLearnedOfDescription);
    select->bind(1, value);
    const CategoryLearningRulesTable& rules = db.categoryLearningRules();
    if (!select->step()) {
      CategoryLearningRulesCompanion rule;
      if (key == RuleKey::payee) {
        rule.payeeId = std::optional<qint64>(std::get<qint64>(value));
      } else {
        rule.normalizedDescription = std::optional<QString>(std::get<QString>(value));
      }
      db.writeStamped(inner, rules, [&](const QDateTime& stamp) {
        rule.updatedAt = std::optional<QDateTime>(stamp);
        rules.insert(inner.connection(), CategoryLearningRulesCompanion::insert(categoryId, rule));
      });
      return;
    }
    const ResultRow found = select->row();
    const qint64 id = found.integer(0);
    const qint64 hits = found.integer(1) == categoryId ? found.integer(2) + 1 : 1;
    StampedRows rows;
    rows.ids = {id};
    db.writeStamped(
        inner, rules,
        [&](const QDateTime& stamp) {
          rules.update(inner.connection(),
                       CategoryLearningRulesCompanion{.categoryId = categoryId,
                                                      .hitCount = hits,
                                                      .updatedAt = std::optional<QDateTime>(stamp)},
                       u"id = ?", {SqlValue(id)});
        },
        rows);
  });
}

std::optional<qint64> lookup(TransactionContext& tx, RuleKey key, const SqlValue& value) {
  CachedStatement select =
      tx.connection().prepareCached(key == RuleKey::payee ? kLiveRuleOfPayee : kLiveRuleOfDescription);
  select->bind(1, value);
  if (!select->step()) return std::nullopt;
  return select->row().integer(0);
}

}  // namespace

void learnCategoryForDescription(AppDatabase& db, TransactionContext& tx, const QString& description,
                                 qint64 categoryId) {
  if (description.isEmpty()) return;
  learn(db, tx, RuleKey::description, SqlValue(description), categoryId);
}

QFuture<void> learnCategoryForDescription(AppDatabase& db, QString description, qint64 categoryId) {
  return db.transaction<void>([&db, description = std::move(description), categoryId](TransactionContext& tx) {
    learnCategoryForDescription(db, tx, description, categoryId);
  });
}

void learnCategoryForPayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId, qint64 categoryId) {
  learn(db, tx, RuleKey::payee, SqlValue(payeeId), categoryId);
}

QFuture<void> learnCategoryForPayee(AppDatabase& db, qint64 payeeId, qint64 categoryId) {
  return db.transaction<void>(
      [&db, payeeId, categoryId](TransactionContext& tx) { learnCategoryForPayee(db, tx, payeeId, categoryId); });
}

std::optional<qint64> lookupLearnedCategoryForDescription(AppDatabase& /*db*/, TransactionContext& tx,
                                                          const QString& description) {
  if (description.isEmpty()) return std::nullopt;
  return lookup(tx, RuleKey::description, SqlValue(description));
}

QFuture<std::optional<qint64>> lookupLearnedCategoryForDescription(AppDatabase& db, QString description) {
  return db.transaction<std::optional<qint64>>([&db, description = std::move(description)](TransactionContext& tx) {
    return lookupLearnedCategoryForDescription(db, tx, description);
  });
}

std::optional<qint64> lookupLearnedCategoryForPayee(AppDatabase& /*db*/, TransactionContext& tx, qint64 payeeId) {
  return lookup(tx, RuleKey::payee, SqlValue(payeeId));
}

QFuture<std::optional<qint64>> lookupLearnedCategoryForPayee(AppDatabase& db, qint64 payeeId) {
  return db.transaction<std::optional<qint64>>(
      [&db, payeeId](TransactionContext& tx) { return lookupLearnedCategoryForPayee(db, tx, payeeId); });
}

}  // namespace pv
