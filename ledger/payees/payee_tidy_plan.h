// The payee tidy's plan: which payees become one, what each survivor is
// called, which payee of each group survives and how each transaction's
// payee and memo change; also the legacy import's payee rules. Pure: writes
// nothing and changes none of its arguments; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ledger/payees/payee_names.h"

namespace pv {

struct TidyPayee {
  qint64 id = 0;
  QString name{};      // as stored
  qint64 useCount = 0;  // live transactions that use the payee
};

struct TidyTransaction {
  qint64 id = 0;
  qint64 payeeId = 0;
  QString memo{};  // empty when it has none
};

// One payee rule of the legacy import.
struct TidyRule {
  QString searchString{};  // trimmed, never empty
  QString payee{};         // trimmed, never empty: the name the rule gives
  QString category{};      // trimmed, may be empty

  // One element of the payload's "ImportRules" array; none when it is not an
  // object or its search text or payee is blank.
  [[nodiscard]] static std::optional<TidyRule> fromRaw(const nlohmann::json& raw);

  friend bool operator==(const TidyRule&, const TidyRule&) = default;
};

struct TidyTransactionChange {
  qint64 transactionId = 0;
  qsizetype groupIndex = 0;  // into the plan's groups
  QString memo{};            // the comment after the tidy
  friend bool operator==(const TidyTransactionChange&, const TidyTransactionChange&) = default;
};

struct PayeeTidyStats {
  qsizetype payeesBefore = 0;  // the payees offered
  qsizetype payeesAfter = 0;   // the groups
  friend bool operator==(const PayeeTidyStats&, const PayeeTidyStats&) = default;
};

struct PayeeTidyPlan {
  std::vector<PayeeTidyGroup> groups{};
  std::vector<TidyTransactionChange> changes{};  // in the order of the transactions offered
  PayeeTidyStats stats{};
};

// Rules are tried in list order on the lower-cased stored name (a plain
// substring test). Transactions whose payee was not offered are left alone.
// `approvedClusters`: keys of ticked suggestions; keys that match no cluster
// are ignored.
[[nodiscard]] PayeeTidyPlan planPayeeTidy(std::span<const TidyPayee> payees, std::span<const TidyRule> rules,
                                          std::span<const TidyTransaction> transactions = {},
                                          const std::set<QString>& approvedClusters = {});

// The merge suggestions among the plan's groups, in ascending key order.
[[nodiscard]] std::vector<PayeeSuggestion> suggestPayeeClusters(const PayeeTidyPlan& plan);

// The memo keeps the payee name the transaction loses, once.
[[nodiscard]] QString tidyMemo(const QString& memo, const QString& oldPayeeName, const QString& groupName);

// The payload's "ImportRules", in order; empty when the payload is not JSON
// or has no such array.
[[nodiscard]] std::vector<TidyRule> tidyRulesFromPayload(const QString& payload);

}  // namespace pv
