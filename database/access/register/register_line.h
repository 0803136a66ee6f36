// The working of one transaction line, shared by the full build of a
// register and its incremental update. Not for other callers.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

struct RegisterInputs;
struct RegisterRow;
struct RegisterSummary;
class RegisterTexts;
struct Transaction;

namespace register_detail {

struct RowCalc {
  const Transaction* transaction = nullptr;
  TransactionState state = TransactionState::uncleared;
  Decimal withdrawal;
  Decimal deposit;
  Decimal net;
  QString payee;
  QString category;
  bool isTransfer = false;
  bool incoming = false;
  std::optional<qint64> otherAccountId;
  std::optional<QString> otherAccountName;
  std::optional<QString> splitTooltip;
};

[[nodiscard]] const RegisterTexts& textsOf(const RegisterInputs& inputs);
[[nodiscard]] RowCalc calcLine(const Transaction& transaction, qint64 accountId, const RegisterInputs& inputs,
                               const RegisterTexts& texts);
[[nodiscard]] RegisterRow rowOf(const RowCalc& calc, const Decimal& balance, const RegisterInputs& inputs);

// Register order: by day, then by id.
[[nodiscard]] inline bool lineBefore(QDate aDate, qint64 aId, QDate bDate, qint64 bId) {
  return aDate < bDate || (aDate == bDate && aId < bId);
}

// The bucket sums of the summary, before the opening balance.
struct Buckets {
  Decimal reconciled;
  Decimal cleared;
  Decimal imported;
  Decimal uncleared;
  void add(TransactionState state, const Decimal& net);
  void subtract(TransactionState state, const Decimal& net);
  // The summary of these sums over `openingBalance`.
  [[nodiscard]] RegisterSummary summary(const Decimal& openingBalance) const;
};

// How many parts inParts cuts `count` lines into: one for a short list.
[[nodiscard]] std::size_t partsFor(std::size_t count);
// Runs `part` once per part, over the consecutive lines [begin, end) that
// together cover [0, count), side by side on the thread pool when there is
// more than one; the same count is always cut the same way. A part must
// touch only its own lines and its own slot of anything kept per part.
void inParts(std::size_t count,
             const std::function<void(std::size_t part, std::size_t begin, std::size_t end)>& part);

// `count` default lines, their fresh pages faulted in side by side first.
[[nodiscard]] std::vector<RegisterRow> preparedRows(std::size_t count);

// The list shared: a long one is freed off the application's thread, where
// its last holder, the grid, lets go of it.
[[nodiscard]] std::shared_ptr<const std::vector<RegisterRow>> sharedRows(std::vector<RegisterRow> rows);

// The bill lines, their running balance carried on from `balance`.
[[nodiscard]] std::shared_ptr<const std::vector<RegisterRow>> billLines(const Decimal& balance,
                                                                        const RegisterInputs& inputs,
                                                                        const RegisterTexts& texts);

}  // namespace register_detail
}  // namespace pv
