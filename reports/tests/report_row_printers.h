// How the report tests print the rows they compare when an expectation fails.
#pragma once

#include <ostream>

#include "reports/months/cashflow_series.h"
#include "reports/months/category_by_month.h"
#include "reports/months/transactions_list.h"
#include "reports/totals/category_totals.h"

namespace pv {

inline void PrintTo(const CashflowPoint& p, std::ostream* os) {
  *os << p.date.toString(Qt::ISODate).toStdString() << " " << p.label.toStdString() << " "
      << p.amount.toStdString() << " -> " << p.opening.toStdString();
}

inline void PrintTo(const CategoryMonthRow& row, std::ostream* os) {
  *os << row.name.toStdString() << " [";
  for (const Decimal& v : row.values) *os << " " << v.toStdString();
  *os << " ] total " << row.total.toStdString() << " average " << row.average.toStdString();
}

inline void PrintTo(const CategoryTotal& total, std::ostream* os) {
  *os << total.name.toStdString() << " +" << total.income.toString().toStdString() << " -"
      << total.expense.toString().toStdString() << " x" << total.count;
}

inline void PrintTo(const PayeeTotal& total, std::ostream* os) {
  *os << total.name.toStdString() << " +" << total.income.toString().toStdString() << " -"
      << total.expense.toString().toStdString();
}

inline void PrintTo(const TxnRow& r, std::ostream* os) {
  *os << "#" << r.transactionId << " " << r.date.toString(Qt::ISODate).toStdString() << " [" << r.accountId << " "
      << r.account.toStdString() << "] '" << r.payee.toStdString() << "' '" << r.category.toStdString() << "' -"
      << r.withdrawal.toStdString() << " +" << r.deposit.toStdString();
}

}  // namespace pv
