// White space as the tidy's rules count it (the ECMAScript set, which also
// holds the no-break and other Unicode spaces), and the cluster search the
// planner shares with its suggestions. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

#include "ledger/payees/payee_names.h"

namespace pv::internal {

[[nodiscard]] bool isTidySpace(char16_t unit);

// Leading and trailing white space removed.
[[nodiscard]] QString trimTidySpace(const QString& text);

// Every run of white space made one space, then trimmed.
[[nodiscard]] QString collapseTidySpace(const QString& text);

// The pieces between runs of white space, empty ones skipped.
[[nodiscard]] QStringList splitTidySpace(const QString& text);

// Every run of code units other than a-z, 0-9 and U+00C0..U+024F made one
// space, then trimmed; no case change.
[[nodiscard]] QString squeezeKeyRuns(const QString& text);

// A suggestion with the positions of its member groups (ascending).
struct PayeeCluster {
  PayeeSuggestion suggestion;
  std::vector<qsizetype> groupIndexes{};
};

// Clusters of three or more groups, not named by a rule, whose names begin
// with the same two words once normalised with the region code dropped; in
// ascending code-unit order of key.
[[nodiscard]] std::vector<PayeeCluster> suggest(const std::vector<PayeeTidyGroup>& groups);

}  // namespace pv::internal
