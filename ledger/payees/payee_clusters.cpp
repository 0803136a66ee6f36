#include <QHash>

#include <algorithm>

#include "ledger/payees/internal/payee_text.h"

namespace pv::internal {
namespace {

struct KeyList {
  QString key;
  std::vector<qsizetype> groupIndexes{};
};

bool codeUnitsLess(const QString& a, const QString& b) {
  return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                      [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

}  // namespace

std::vector<PayeeCluster> suggest(const std::vector<PayeeTidyGroup>& groups) {
  std::vector<KeyList> lists;
  QHash<QString, qsizetype> listOfKey;
  std::vector<QString> leadWords(groups.size());  // the first two tokens, in their own case
  for (qsizetype i = 0; i < qsizetype(groups.size()); ++i) {
    const PayeeTidyGroup& group = groups[size_t(i)];
    if (group.reason == PayeeTidyReason::rule) continue;
    const QStringList tokens = splitTidySpace(normalizePayeeName(group.name(), true));
    if (tokens.size() < 2) continue;
    const QString key = tokens[0].toLower() + u' ' + tokens[1].toLower();
    if (squeezeKeyRuns(key).isEmpty()) continue;  // two words with no letter or digit
    leadWords[size_t(i)] = tokens[0] + u' ' + tokens[1];
    auto at = listOfKey.constFind(key);
    if (at == listOfKey.cend()) {
      at = listOfKey.insert(key, qsizetype(lists.size()));
      lists.push_back({key, {}});
    }
    lists[size_t(*at)].groupIndexes.push_back(i);
  }
  std::stable_sort(lists.begin(), lists.end(),
                   [](const KeyList& a, const KeyList& b) { return codeUnitsLess(a.key, b.key); });

  std::vector<PayeeCluster> clusters;
  for (KeyList& list : lists) {
    if (list.groupIndexes.size() < 3) continue;  // two groups are no cluster
    PayeeSuggestion suggestion{list.key, {}, {}, 0};
    qsizetype leader = list.groupIndexes.front();
    for (const qsizetype index : list.groupIndexes) {
      const PayeeTidyGroup& group = groups[size_t(index)];
      if (group.transactionCount > groups[size_t(leader)].transactionCount) leader = index;
      suggestion.names.push_back(group.name());
      suggestion.transactionCount += group.transactionCount;
    }
    suggestion.name = leadWords[size_t(leader)];
    clusters.push_back({std::move(suggestion), std::move(list.groupIndexes)});
  }
  return clusters;
}

}  // namespace pv::internal
