// Register lines for the grid's tests: ids with a running balance of their
// deposits, dated one day apart.
#pragma once

#include <QDate>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "database/values/register/register_rows.h"

namespace pv::testsupport {

inline RegisterRow lineOf(qint64 id, qint64 depositCents = 100) {
  RegisterRow row;
  row.id = id;
  row.date = QDate(2024, 1, 1).addDays(id % 1000);
  row.payee = QStringLiteral("Payee %1").arg(id);
  row.deposit = Decimal::fromUnscaled(depositCents, 2);
  return row;
}

// Lines with these ids, in this order, balances running on.
inline std::vector<RegisterRow> linesOf(const std::vector<qint64>& ids) {
  std::vector<RegisterRow> rows;
  Decimal balance;
  for (const qint64 id : ids) {
    RegisterRow row = lineOf(id);
    balance = balance + row.deposit;
    row.balance = balance;
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<qint64> idRange(qint64 first, qint64 count) {
  std::vector<qint64> ids;
  for (qint64 i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

inline std::vector<qint64> without(std::vector<qint64> ids, std::initializer_list<qint64> gone) {
  std::erase_if(ids, [&](qint64 id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
  return ids;
}

inline RegisterRowList listOf(std::vector<RegisterRow> rows) {
  return std::make_shared<const std::vector<RegisterRow>>(std::move(rows));
}

}  // namespace pv::testsupport
