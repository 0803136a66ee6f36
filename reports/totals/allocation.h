// The first step of the category, payee, month, cash-flow and income and
// expense figures: every transaction broken into allocations, each one
// amount in the base currency with its payee, category, date and direction.
// For the totals of this library; pure and synchronous.
#pragma once

#include <QDate>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "reports/filtering/transaction_rows.h"

namespace pv {

class BaseConverter;
class SplitGroups;
class TransferSides;
struct LedgerTransaction;

struct Alloc {
  std::optional<qint64> payeeId;  // always none for a transfer side
  std::optional<qint64> categoryId;
  bool isIncome = false;  // money in: deposits, incoming transfer sides
  Decimal amount;         // base currency; negative only for a split line stored so
  QDate date;
  bool isTransferSide = false;
  bool counted = false;  // counts as an entry in entry counts
};

// What names the row an allocation adds to in the totals and the by-month
// tables: the payee or category id it is named by, none, or a transfer
// side. One source always gives the same name, so a row is named once per
// source.
struct AllocSource {
  std::optional<qint64> id;
  bool transferSide = false;

  friend bool operator==(const AllocSource&, const AllocSource&) = default;
};

struct AllocSourceHash {
  [[nodiscard]] std::size_t operator()(const AllocSource& source) const noexcept {
    const std::size_t id = source.id ? static_cast<std::size_t>(*source.id) * 0x9E3779B97F4A7C15ULL : 0x2545F491U;
    return source.transferSide ? ~id : id;
  }
};

// A callable taking each allocation in turn, referred to, not owned: a
// lambda written in the call lives as long as the call.
class AllocSink {
 public:
  template <class F>
  AllocSink(const F& take)  // NOLINT: implicit
      : take_(&take), call_([](const void* f, const Alloc& alloc) { (*static_cast<const F*>(f))(alloc); }) {}

  void operator()(const Alloc& alloc) const { call_(take_, alloc); }

 private:
  const void* take_;
  void (*call_)(const void*, const Alloc&);
};

// In transaction order, and within a transaction in line order. Without
// `sides` transfers and split transfer lines give nothing. The converter
// records the currencies it had no rate for.
void forEachAlloc(TransactionRows transactions, const SplitGroups& splits, BaseConverter& converter,
                  const TransferSides* sides, AllocSink sink);

// forEachAlloc's allocations gathered in a list.
[[nodiscard]] std::vector<Alloc> _allocate(TransactionRows transactions, const SplitGroups& splits,
                                           BaseConverter& converter, const TransferSides* sides);

}  // namespace pv
