// The choices of the statement import page that steer the readers: the date
// order and decimal separator with whether they were detected, the CSV
// delimiter and column layout; and their seeding from a file's samples,
// falling back to the computer's region. Pure values and functions; safe on
// any thread.
#pragma once

#include <QChar>
#include <QString>

#include <optional>

#include "core/money.h"
#include "import/statements/csv_column_map.h"
#include "import/statements/transaction_info.h"

namespace pv {

struct Locale;

// Date, payee, amount and comment in columns 0 to 3.
[[nodiscard]] constexpr CsvColumnMap singleAmountLayout() { return {-1, 0, 1, -1, -1, -1, -1, 2, 3}; }

struct StatementImportOptions {
  QifDateFormat dateFormat = QifDateFormat::monthDayYear;
  QifDecimalSeparator decimalSeparator = QifDecimalSeparator::period;
  bool dateFormatDetected = false;
  // No sample told the day from the month: the region's order is in force.
  bool dateFormatFromRegion = false;
  bool decimalSeparatorDetected = false;
  bool useLegacyLayout = true;  // else customColumns
  QChar delimiter = u',';       // ",", ";" or a tab
  CsvColumnMap customColumns = CsvColumnMap::legacyLayout();
  bool singleAmountColumn = false;

  // The columns the readers get.
  [[nodiscard]] CsvColumnMap columns() const { return useLegacyLayout ? CsvColumnMap::legacyLayout() : customColumns; }
  [[nodiscard]] QifOptions parserOptions() const { return {dateFormat, decimalSeparator}; }

  friend bool operator==(const StatementImportOptions&, const StatementImportOptions&) = default;
};

// What the region gives when the samples decide nothing.
struct RegionFallbacks {
  QifDateFormat dateFormat = QifDateFormat::dayMonthYear;
  QifDecimalSeparator decimalSeparator = QifDecimalSeparator::comma;
};

// Month first in the United States, day first in any other country or
// without one.
[[nodiscard]] QifDateFormat localeDefaultDateFormat(const std::optional<Locale>& region);
// A comma for the decimal mark ",", else a period: the marks say how the
// user writes numbers, which a country alone does not (GB writes 12.5).
[[nodiscard]] QifDecimalSeparator localeDefaultDecimalSeparator(const NumberMarks& marks);

// `options` with the date order and decimal separator detected from the
// samples of `text` (QIF and CSV; OFX has none) or else the fallbacks, and
// the detected flags set to match; unchanged for an unknown format.
[[nodiscard]] StatementImportOptions seededOptions(StatementImportOptions options, const QString& text,
                                                   BankFeedFormat format, RegionFallbacks fallbacks);

}  // namespace pv
