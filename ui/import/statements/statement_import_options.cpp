#include "ui/import/statements/statement_import_options.h"

#include "app/preferences/system_region.h"
#include "import/statements/csv_parser.h"
#include "import/statements/qif_parser.h"
#include "import/statements/statement_format.h"

namespace pv {

QifDateFormat localeDefaultDateFormat(const std::optional<Locale>& region) {
  if (region.has_value() && region->countryCode() == QStringLiteral("US")) return QifDateFormat::monthDayYear;
  return QifDateFormat::dayMonthYear;
}

QifDecimalSeparator localeDefaultDecimalSeparator(const NumberMarks& marks) {
  return marks.decimal == QStringLiteral(",") ? QifDecimalSeparator::comma : QifDecimalSeparator::period;
}

StatementImportOptions seededOptions(StatementImportOptions options, const QString& text, BankFeedFormat format,
                                     RegionFallbacks fallbacks) {
  std::optional<QifDateFormat> date;
  std::optional<QifDecimalSeparator> decimal;
  switch (format) {
    case BankFeedFormat::unknown:
      return options;
    case BankFeedFormat::qif:
      date = detectDateFormat(qifDateSamples(text));
      decimal = detectDecimalSeparator(qifAmountSamples(text));
      break;
    case BankFeedFormat::csv: {
      const CsvColumnMap columns = options.columns();
      date = detectDateFormat(csvDateSamples(text, columns, options.delimiter));
      decimal = detectDecimalSeparator(csvAmountSamples(text, columns, options.delimiter));
      break;
    }
    case BankFeedFormat::ofx:
      break;
  }
  options.dateFormat = date.value_or(fallbacks.dateFormat);
  options.dateFormatDetected = date.has_value();
  options.dateFormatFromRegion = !date.has_value();
  options.decimalSeparator = decimal.value_or(fallbacks.decimalSeparator);
  options.decimalSeparatorDetected = decimal.has_value();
  return options;
}

}  // namespace pv
