// Shared expenses: any expense is either refused with its message or divided
// into whole minor units adding up to its total, with net values adding up to
// zero and every debtor paying exactly its debt; the balances over all of
// them are either refused or sorted, positive and one per pair.
// The places byte gives the expenses' minor-unit digits (none: 2); the marks
// and flags bytes are not used. The text is lines of blank-separated words:
//   total AMOUNT            | people KEY...        | paid KEY AMOUNT
//   by METHOD               | w|%|x KEY AMOUNT     | item UID AMOUNT KEY...
//   KIND ALLOCATION AMOUNT KEY...  (tax, tip, fee or discount)
//   currency CODE           | settle FROM TO AMOUNT | next (a new expense)
// Lines that do not read are skipped.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "split/engine/balance_engine.h"
#include "split/engine/expense_allocator.h"
#include "split/model/split_errors.h"

namespace {

using pv::AdjustmentAllocation;
using pv::AdjustmentKind;
using pv::Decimal;
using pv::SplitExpense;
using pv::SplitMethod;
using pv::fuzz::check;

std::optional<SplitMethod> methodNamed(const QString& name) {
  for (const SplitMethod method : {SplitMethod::equal, SplitMethod::weights, SplitMethod::percentage,
                                   SplitMethod::exact, SplitMethod::items}) {
    if (pv::nameOf(method) == name) return method;
  }
  return std::nullopt;
}

std::optional<AdjustmentKind> kindNamed(const QString& name) {
  for (const AdjustmentKind kind :
       {AdjustmentKind::tax, AdjustmentKind::tip, AdjustmentKind::fee, AdjustmentKind::discount}) {
    if (pv::nameOf(kind) == name) return kind;
  }
  return std::nullopt;
}

std::optional<AdjustmentAllocation> allocationNamed(const QString& name) {
  for (const AdjustmentAllocation allocation :
       {AdjustmentAllocation::proportional, AdjustmentAllocation::equal, AdjustmentAllocation::specificMembers,
        AdjustmentAllocation::payerAbsorbs}) {
    if (pv::nameOf(allocation) == name) return allocation;
  }
  return std::nullopt;
}

struct Ledger {
  std::vector<SplitExpense> expenses;
  std::vector<pv::Settlement> settlements;
};

Ledger read(const QString& text, int digits) {
  Ledger ledger;
  auto fresh = [&] {
    SplitExpense expense;
    expense.uid = QString::number(ledger.expenses.size());
    expense.currency = QStringLiteral("USD");
    expense.minorUnitDigits = digits;
    ledger.expenses.push_back(expense);
  };
  fresh();
  for (const QString& line : text.split(u'\n')) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    SplitExpense& expense = ledger.expenses.back();
    const QString& word = words[0];
    const auto amountAt = [&](qsizetype i) {
      return i < words.size() ? Decimal::parse(QStringView(words[i])) : std::nullopt;
    };
    if (word == u"next") {
      fresh();
    } else if (word == u"total" && amountAt(1)) {
      expense.total = *amountAt(1);
    } else if (word == u"people") {
      expense.participantIds = words.mid(1);
    } else if (word == u"paid" && amountAt(2)) {
      expense.payments.push_back({words[1], *amountAt(2)});
    } else if (word == u"by" && words.size() > 1 && methodNamed(words[1])) {
      expense.method = *methodNamed(words[1]);
    } else if (word == u"w" && amountAt(2)) {
      expense.weights.set(words[1], *amountAt(2));
    } else if (word == u"%" && amountAt(2)) {
      expense.percentages.set(words[1], *amountAt(2));
    } else if (word == u"x" && amountAt(2)) {
      expense.exactShares.set(words[1], *amountAt(2));
    } else if (word == u"item" && amountAt(2)) {
      expense.items.push_back({words[1], *amountAt(2), std::nullopt, words.mid(3)});
    } else if (kindNamed(word) && words.size() > 1 && allocationNamed(words[1]) && amountAt(2)) {
      expense.adjustments.push_back({*kindNamed(word), *amountAt(2), *allocationNamed(words[1]), words.mid(3)});
    } else if (word == u"currency" && words.size() > 1) {
      expense.currency = words[1];
    } else if (word == u"settle" && amountAt(3)) {
      ledger.settlements.push_back(
          {QString::number(ledger.settlements.size()), words[1], words[2], expense.currency, *amountAt(3), {}, {}});
    }
  }
  return ledger;
}

bool wholeUnits(const Decimal& amount, int digits) {
  return (amount * Decimal::fromUnscaled(1, -digits)).isInteger();
}

void checkExpense(const SplitExpense& expense, const QString& shown) {
  const pv::ExpenseAllocator allocator;
  pv::ExpenseAllocation allocation;
  try {
    allocation = allocator.allocate(expense);
  } catch (const pv::SplitArgumentError& refusal) {
    check(!refusal.message().isEmpty(), "a refusal without a message", shown);
    return;
  }
  Decimal shares;
  for (const auto& [key, share] : allocation.shares) {
    check(wholeUnits(share, expense.minorUnitDigits), "a share that is no whole number of minor units", shown);
    shares += share;
  }
  check(shares == expense.total, "the shares do not add up to the total", shown);
  Decimal net;
  for (const auto& [key, value] : allocation.net) net += value;
  check(net.isZero(), "the net values do not add up to zero", shown);

  std::vector<pv::Transfer> debts;
  try {
    debts = pv::BalanceEngine().expenseDebts(allocation, expense.minorUnitDigits);
  } catch (const pv::SplitArgumentError& refusal) {
    // Payments finer than the minor unit leave debts the creditors cannot divide.
    check(refusal.message().endsWith(QStringLiteral(" minor-unit digits")), "an unexpected refusal of the debts",
          shown);
    return;
  }
  for (const auto& [key, value] : allocation.net) {
    Decimal paid;
    for (const pv::Transfer& debt : debts) {
      if (debt.from == key) paid += debt.amount;
    }
    check(paid == (value.isNegative() ? -value : Decimal()), "a debtor does not pay exactly its debt", shown);
  }
}

void checkBalances(const Ledger& ledger, const QString& shown) {
  const pv::BalanceEngine engine;
  pv::InsertionOrderedMap<std::vector<pv::Transfer>> balances;
  try {
    balances = engine.pairBalances(ledger.expenses, ledger.settlements);
  } catch (const pv::SplitArgumentError& refusal) {
    check(!refusal.message().isEmpty(), "a refusal without a message", shown);
    return;
  }
  check(balances == engine.pairBalances(ledger.expenses, ledger.settlements), "balances are not deterministic",
        shown);
  for (const auto& [currency, transfers] : balances) {
    QSet<std::pair<QString, QString>> pairs;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
      const pv::Transfer& transfer = transfers[i];
      check(transfer.amount.signum() > 0, "a transfer that is not positive", shown);
      check(transfer.from != transfer.to, "a transfer to oneself", shown);
      const auto pair = transfer.from < transfer.to ? std::pair(transfer.from, transfer.to)
                                                    : std::pair(transfer.to, transfer.from);
      check(!pairs.contains(pair), "a pair listed twice", shown);
      pairs.insert(pair);
      if (i > 0) {
        const pv::Transfer& before = transfers[i - 1];
        check(before.from < transfer.from || (before.from == transfer.from && before.to < transfer.to),
              "transfers out of order", shown);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const Ledger ledger = read(in.text, in.places.value_or(2));
    for (const SplitExpense& expense : ledger.expenses) checkExpense(expense, in.text);
    checkBalances(ledger, in.text);
  });
  return 0;
}
