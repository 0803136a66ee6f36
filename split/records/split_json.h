// The stored JSON form of the shared-expense records: expenses, settlements,
// people and the link of an expense to its cloud group. The same form is
// what sharing publishes, so payloads come from other devices and are read
// as outside input: every key is checked, amounts go through Decimal's
// bounded grammar and moments keep their microseconds. Stateless; safe from
// any thread.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/error.h"
#include "core/json_text.h"
#include "split/model/settlement.h"
#include "split/model/split_expense.h"
#include "split/model/split_person.h"

namespace pv {

// A payload that does not decode: names the key and the rule it breaks.
class SplitRecordError : public Error {
 public:
  SplitRecordError(const std::string& key, const std::string& rule) : Error(key + ": " + rule) {}
};

// The link of an expense to the cloud group it was shared as.
struct SplitGroupLink {
  QString groupId;
  QString expenseUid;

  friend bool operator==(const SplitGroupLink&, const SplitGroupLink&) = default;
};

class SplitJson {
 public:
  [[nodiscard]] static OrderedJson expenseToJson(const SplitExpense& expense);
  // Throws SplitRecordError for a value that is no object or a refused key.
  [[nodiscard]] static SplitExpense expenseFromJson(const OrderedJson& json);
  [[nodiscard]] static OrderedJson settlementToJson(const Settlement& settlement);
  // Throws SplitRecordError as expenseFromJson.
  [[nodiscard]] static Settlement settlementFromJson(const OrderedJson& json);

  // A person's payload: its name and links (its uid and deletion are the
  // row's).
  [[nodiscard]] static OrderedJson personToJson(const SplitPerson& person);
  // The person of a row: "?" without a name. Throws SplitRecordError for a
  // value that is no object or a key of the wrong type.
  [[nodiscard]] static SplitPerson personFromJson(const QString& uid, std::optional<SplitMoment> deletedAt,
                                                  const OrderedJson& json);

  [[nodiscard]] static OrderedJson groupLinkToJson(const SplitGroupLink& link);
  // None unless both ids are non-empty strings; throws SplitRecordError for
  // a value that is no object.
  [[nodiscard]] static std::optional<SplitGroupLink> groupLinkFromJson(const OrderedJson& json);

  // The stored amount text: plain, no trailing fraction zeros ("12.5", "-3").
  [[nodiscard]] static QString amountText(const Decimal& amount);
  // An optional sign, digits, an optional "." with digits and an optional
  // exponent, within Decimal's bounds; none otherwise.
  [[nodiscard]] static std::optional<Decimal> parseAmountText(const QString& text);
};

}  // namespace pv
