// The text rules of the payee tidy: the name normaliser, the group key that
// decides when two names are one payee, and the record of one tidy group.
// Pure; any thread (the compiled expressions are shared and never change).
#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace pv {

enum class PayeeTidyReason {
  unchanged,   // the payee keeps its name, white space aside
  normalized,  // renamed by normalisation or by a merge
  rule,        // named by a payee rule of the legacy import
};

// "PayeeTidyReason." and the value's name.
[[nodiscard]] QString toString(PayeeTidyReason reason);

// Strips processor prefixes, bank words, card masks, references, dates,
// store numbers and edge punctuation; letters keep their case. A name made
// only of noise comes back with its white space collapsed, so the result is
// empty only for an empty or blank name. `dropRegionCode` also drops a
// trailing two-capital token when at least three tokens remain.
[[nodiscard]] QString normalizePayeeName(const QString& name, bool dropRegionCode = false);

// Lower-cased (full mapping, locale-free), every run of code units other than
// a-z, 0-9 and U+00C0..U+024F made one space, trimmed. Equal keys differ only
// in case, punctuation, symbols or spacing.
[[nodiscard]] QString payeeGroupKey(const QString& text);

// One group of payees that becomes one payee. The name is fixed when the
// group is made; the planner fills in the rest.
class PayeeTidyGroup {
 public:
  PayeeTidyGroup(QString name, PayeeTidyReason groupReason, QString category)
      : reason(groupReason), ruleCategory(std::move(category)), name_(std::move(name)) {}

  // What the surviving payee is called after the tidy.
  [[nodiscard]] const QString& name() const { return name_; }

  PayeeTidyReason reason;
  QString ruleCategory;               // from the rule that formed the group; empty when none
  std::vector<qint64> payeeIds{};     // in the order the members joined
  qint64 transactionCount = 0;        // the members' use counts together
  qint64 keepPayeeId = 0;             // the member that survives

  friend bool operator==(const PayeeTidyGroup&, const PayeeTidyGroup&) = default;

 private:
  QString name_;
};

// One suggested merge of groups whose names begin with the same two words.
struct PayeeSuggestion {
  QString key;                  // the two words lower-cased, one space between
  QString name;                 // the proposed name of the merged payee
  std::vector<QString> names{};  // the member groups' names, in group order
  qint64 transactionCount = 0;
  friend bool operator==(const PayeeSuggestion&, const PayeeSuggestion&) = default;
};

}  // namespace pv
