// Literals for the core tests: decimals, ISO days and the usual number marks.
#pragma once

#include <QDate>
#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/budget_period.h"
#include "core/decimal.h"
#include "core/money.h"
#include "core/schedule.h"

namespace pv::testing {

// A decimal from its text; a typo in a test fails loudly instead of reading 0.
inline Decimal dec(const char* text) {
  const auto value = Decimal::parse(std::string_view(text));
  if (!value) throw std::runtime_error(std::string("not a number: ") + text);
  return *value;
}

// A date from its ISO text (2024-03-07).
inline QDate day(const char* text) {
  const QDate date = QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
  if (!date.isValid()) throw std::runtime_error(std::string("not a date: ") + text);
  return date;
}

// Budget periods and schedule frequencies, short for the tables of cases.
using BP = BudgetPeriod;
using FT = FrequencyType;

inline const NumberMarks kUsMarks{};
inline const NumberMarks kCommaMarks{QStringLiteral(","), QStringLiteral(".")};

}  // namespace pv::testing
