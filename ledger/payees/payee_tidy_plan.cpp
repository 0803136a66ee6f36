#include "ledger/payees/payee_tidy_plan.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "core/json_text.h"
#include "ledger/payees/internal/payee_text.h"

namespace pv {
namespace {

// A group while it is planned, with the positions of its members among the
// payees offered (ids are only looked up where the transactions need them).
struct Forming {
  PayeeTidyGroup group;
  std::vector<qsizetype> members{};
};

qsizetype leadingMember(const Forming& forming, std::span<const TidyPayee> payees) {
  qsizetype leader = forming.members.front();
  for (const qsizetype member : forming.members) {
    if (payees[size_t(member)].useCount > payees[size_t(leader)].useCount) leader = member;
  }
  return leader;
}

// Among the members whose collapsed name is the group's name exactly, if any,
// else among all: the greatest use count, the lowest id among equals.
qint64 keptPayee(const Forming& forming, std::span<const TidyPayee> payees,
                 const std::vector<QString>& collapsedNames) {
  qsizetype candidate = forming.members.front();
  bool exactFound = false;
  for (const qsizetype member : forming.members) {
    const bool exact = collapsedNames[size_t(member)] == forming.group.name();
    if (exact && !exactFound) {
      candidate = member;
      exactFound = true;
    } else if (exact == exactFound) {
      const TidyPayee& p = payees[size_t(member)];
      const TidyPayee& c = payees[size_t(candidate)];
      if (p.useCount > c.useCount || (p.useCount == c.useCount && p.id < c.id)) candidate = member;
    }
  }
  return payees[size_t(candidate)].id;
}

// Folds the ticked clusters: each becomes one group in the place of its
// first member group; the others leave the list.
std::vector<Forming> foldApproved(std::vector<Forming> forming, const std::set<QString>& approvedClusters) {
  std::vector<PayeeTidyGroup> groups;
  groups.reserve(forming.size());
  for (const Forming& f : forming) groups.push_back(f.group);
  std::vector<bool> gone(forming.size(), false);
  for (const internal::PayeeCluster& cluster : internal::suggest(groups)) {
    if (!approvedClusters.contains(cluster.suggestion.key)) continue;
    Forming merged{PayeeTidyGroup(cluster.suggestion.name, PayeeTidyReason::normalized, {}), {}};
    for (const qsizetype index : cluster.groupIndexes) {
      Forming& part = forming[size_t(index)];
      merged.group.payeeIds.insert(merged.group.payeeIds.end(), part.group.payeeIds.begin(),
                                   part.group.payeeIds.end());
      merged.group.transactionCount += part.group.transactionCount;
      merged.members.insert(merged.members.end(), part.members.begin(), part.members.end());
      gone[size_t(index)] = true;
    }
    const qsizetype first = cluster.groupIndexes.front();
    forming[size_t(first)] = std::move(merged);
    gone[size_t(first)] = false;
  }
  std::vector<Forming> kept;
  kept.reserve(forming.size());
  for (size_t i = 0; i < forming.size(); ++i) {
    if (!gone[i]) kept.push_back(std::move(forming[i]));
  }
  return kept;
}

QString textOf(const nlohmann::json& raw, const char* member) {
  const auto it = raw.find(member);
  if (it == raw.end() || it->is_null()) return {};
  const std::string text =
      it->is_string() ? it->get<std::string>() : dumpJson(*it, -1, JsonBadUtf8::Replace);
  return internal::trimTidySpace(QString::fromStdString(text));
}

}  // namespace

PayeeTidyPlan planPayeeTidy(std::span<const TidyPayee> payees, std::span<const TidyRule> rules,
                            std::span<const TidyTransaction> transactions,
                            const std::set<QString>& approvedClusters) {
  std::vector<QString> searches;
  searches.reserve(rules.size());
  for (const TidyRule& rule : rules) searches.push_back(rule.searchString.toLower());

  std::vector<QString> collapsedNames;
  collapsedNames.reserve(payees.size());
  // Normalised once: a merged group's leader is a member that joined by its
  // normalised name, never by a rule.
  std::vector<QString> normalizedNames(payees.size());
  std::vector<Forming> forming;
  forming.reserve(payees.size());
  QHash<QString, qsizetype> groupOfKey;
  groupOfKey.reserve(qsizetype(payees.size()));
  for (qsizetype i = 0; i < qsizetype(payees.size()); ++i) {
    const TidyPayee& payee = payees[size_t(i)];
    collapsedNames.push_back(internal::collapseTidySpace(payee.name));
    const QString lowered = payee.name.toLower();
    const TidyRule* matched = nullptr;
    for (size_t r = 0; r < searches.size() && !matched; ++r) {
      if (!searches[r].isEmpty() && lowered.contains(searches[r])) matched = &rules[r];
    }
    PayeeTidyReason reason = PayeeTidyReason::rule;
    QString groupName;
    QString category;
    if (matched) {
      groupName = matched->payee;
      category = matched->category;
    } else {
      groupName = normalizePayeeName(payee.name);
      normalizedNames[size_t(i)] = groupName;
      reason = groupName == collapsedNames.back() ? PayeeTidyReason::unchanged : PayeeTidyReason::normalized;
    }
    const QString key = payeeGroupKey(groupName);
    auto at = groupOfKey.constFind(key);
    if (at == groupOfKey.cend()) {
      at = groupOfKey.insert(key, qsizetype(forming.size()));
      forming.push_back({PayeeTidyGroup(groupName, reason, category), {}});
    }
    Forming& f = forming[size_t(*at)];
    // A rule group stays one; a normalised group never goes back.
    if (reason == PayeeTidyReason::rule) {
      f.group.reason = PayeeTidyReason::rule;
      if (f.group.ruleCategory.isEmpty()) f.group.ruleCategory = category;
    } else if (reason == PayeeTidyReason::normalized && f.group.reason == PayeeTidyReason::unchanged) {
      f.group.reason = PayeeTidyReason::normalized;
    }
    f.group.payeeIds.push_back(payee.id);
    f.group.transactionCount += payee.useCount;
    f.members.push_back(i);
  }

  // A merged group is named after its most used member.
  for (Forming& f : forming) {
    if (f.group.reason == PayeeTidyReason::rule || f.members.size() < 2) continue;
    PayeeTidyGroup renamed(normalizedNames[size_t(leadingMember(f, payees))], f.group.reason, f.group.ruleCategory);
    renamed.payeeIds = std::move(f.group.payeeIds);
    renamed.transactionCount = f.group.transactionCount;
    f.group = std::move(renamed);
  }

  if (!approvedClusters.empty()) forming = foldApproved(std::move(forming), approvedClusters);

  PayeeTidyPlan plan;
  plan.groups.reserve(forming.size());
  QHash<qint64, qsizetype> groupOfPayee;
  groupOfPayee.reserve(qsizetype(payees.size()));
  for (Forming& f : forming) {
    f.group.keepPayeeId = keptPayee(f, payees, collapsedNames);
    for (const qint64 id : f.group.payeeIds) groupOfPayee.insert(id, qsizetype(plan.groups.size()));
    plan.groups.push_back(std::move(f.group));
  }
  QHash<qint64, QString> storedNames;
  storedNames.reserve(qsizetype(payees.size()));
  for (const TidyPayee& payee : payees) storedNames.insert(payee.id, payee.name);

  plan.changes.reserve(transactions.size());
  for (const TidyTransaction& tx : transactions) {
    const auto at = groupOfPayee.constFind(tx.payeeId);
    if (at == groupOfPayee.cend()) continue;  // a payee not offered, such as an inactive one
    const PayeeTidyGroup& group = plan.groups[size_t(*at)];
    QString memo = tidyMemo(tx.memo, storedNames.value(tx.payeeId), group.name());
    if (tx.payeeId == group.keepPayeeId && memo == tx.memo) continue;
    plan.changes.push_back({tx.id, *at, std::move(memo)});
  }
  plan.stats = {qsizetype(payees.size()), qsizetype(plan.groups.size())};
  return plan;
}

std::vector<PayeeSuggestion> suggestPayeeClusters(const PayeeTidyPlan& plan) {
  std::vector<PayeeSuggestion> suggestions;
  for (internal::PayeeCluster& cluster : internal::suggest(plan.groups)) {
    suggestions.push_back(std::move(cluster.suggestion));
  }
  return suggestions;
}

QString tidyMemo(const QString& memo, const QString& oldPayeeName, const QString& groupName) {
  const QString oldName = internal::trimTidySpace(oldPayeeName);
  if (oldName.isEmpty() || oldName == groupName) return memo;
  const QString trimmed = internal::trimTidySpace(memo);
  if (trimmed.isEmpty()) return oldName;
  if (trimmed.contains(oldName)) return memo;  // tidying twice adds the name once
  return trimmed + QStringLiteral(" | ") + oldName;
}

std::optional<TidyRule> TidyRule::fromRaw(const nlohmann::json& raw) {
  if (!raw.is_object()) return std::nullopt;
  TidyRule rule{textOf(raw, "SearchString"), textOf(raw, "Payee"), {}};
  if (rule.searchString.isEmpty() || rule.payee.isEmpty()) return std::nullopt;
  rule.category = textOf(raw, "Category");
  return rule;
}

std::vector<TidyRule> tidyRulesFromPayload(const QString& payload) {
  nlohmann::json document;
  try {
    document = parseJsonOrThrow(payload.toStdString());
  } catch (const nlohmann::json::parse_error&) {
    return {};
  } catch (const nlohmann::json::out_of_range&) {
    // The reader refuses a number too large for a double ("1e999") with this
    // error rather than a parse error; it is still outside text, so no rules.
    return {};
  }
  std::vector<TidyRule> rules;
  if (!document.is_object() || !document.contains("ImportRules")) return rules;
  const nlohmann::json& list = document.at("ImportRules");
  if (!list.is_array()) return rules;
  for (const nlohmann::json& raw : list) {
    if (std::optional<TidyRule> rule = TidyRule::fromRaw(raw)) rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace pv
