// The transaction form's fields as values: what each field holds as typed,
// before anything is read or stored, and the rules of its split lines.
// Values; safe to share.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

struct HydratedSplitLine;

// One split line as the form holds it; the comment is carried, not edited.
struct SplitLineText {
  QString cat{};
  QString amount{};  // signed, in entry form
  std::optional<qint64> transferAccountId{};
  QString comment{};

  friend bool operator==(const SplitLineText&, const SplitLineText&) = default;
};

struct TransactionFields {
  QDate date{};
  TransactionType type = TransactionType::withdrawal;
  TransactionState state = TransactionState::uncleared;  // of the side viewed
  // The source side's state of a transfer viewed from its receiving side.
  std::optional<TransactionState> otherSideState{};
  bool showImported = false;  // "Imported" is offered: the stored row is imported
  QString amount{};           // not negative; formulas allowed
  QString payee{};
  QString category{};
  bool splitMode = false;
  std::vector<SplitLineText> lines{};
  std::optional<qint64> transferAccountId{};
  QString transferAmount{};
  bool transferAmountAuto = false;  // the transfer amount was written by the form
  QString number{};
  QString comment{};
  std::set<qint64> tagIds{};

  friend bool operator==(const TransactionFields&, const TransactionFields&) = default;
};

// Reads a line's amount text at the source places with the source
// account's formula functions; none when it cannot be read.
using SplitAmountReader = std::function<std::optional<Decimal>(const QString&)>;

// `amount` less every line's amount; a line that cannot be read counts as
// nothing.
[[nodiscard]] Decimal splitRemaining(const Decimal& amount, const std::vector<SplitLineText>& lines,
                                     const SplitAmountReader& read);

// The lines equal the stored ones, position by position: the trimmed
// category text and name, the amount read and stored, the transfer account
// and the comment.
[[nodiscard]] bool splitsUnchanged(const std::vector<SplitLineText>& lines,
                                   const std::vector<HydratedSplitLine>& stored, const SplitAmountReader& read);

}  // namespace pv
