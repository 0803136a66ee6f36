// The CSV statement reader, its row splitter and its samples. Nothing
// throws; every transaction has a valid date and only the fields CSV fills;
// warnings name rows in increasing order, at most one a row, in the reader's
// two forms; a line without quotes splits as a plain split at the delimiter;
// line feeds as CRLF read the same. The marks and places bytes are not used;
// flags 1 and 2 pick the delimiter (none ",", 1 ";", 2 a tab, both ","),
// flag 4 takes the day-first, decimal-comma pair in place of month-first and
// decimal point, flag 8 a map of date, payee and one signed amount in place
// of the legacy layout.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "import/statements/csv_column_map.h"
#include "import/statements/csv_parser.h"

namespace {

struct Reading {
  QList<pv::TransactionInfo> transactions;
  QStringList warnings;
};

Reading read(const QString& text, QChar delimiter, const pv::CsvColumnMap& map, pv::QifOptions options) {
  Reading r;
  r.transactions =
      pv::parseCsv(text, delimiter, map, [&](const QString& warning) { r.warnings.append(warning); }, options);
  return r;
}

// The non-empty trimmed lines, as the reader counts rows.
QList<QStringView> rowsOf(const QString& text) {
  QList<QStringView> rows;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    if (!line.trimmed().isEmpty()) rows.append(line.trimmed());
  }
  return rows;
}

void checkReading(const Reading& r, qsizetype rows, const QString& text) {
  for (const pv::TransactionInfo& t : r.transactions) {
    pv::fuzz::check(t.date.isValid(), "a transaction without a valid date", text);
    pv::fuzz::check(!t.isTransfer && t.transferAccount.isEmpty() && t.fitId.isEmpty() && t.splits.isEmpty(),
                    "a field CSV does not fill is set", text);
  }
  pv::fuzz::check(r.transactions.size() + r.warnings.size() <= rows, "more results than rows", text);
  qint64 last = 0;
  for (const QString& warning : r.warnings) {
    pv::fuzz::check(warning.startsWith(u"row "), "a warning that names no row", warning);
    const qsizetype colon = warning.indexOf(u':');
    bool ok = false;
    const qint64 row = colon > 4 ? QStringView(warning).sliced(4, colon - 4).toLongLong(&ok) : 0;
    pv::fuzz::check(ok && row > last && row <= rows, "a warning out of row order", warning);
    last = row;
    const QStringView rest = QStringView(warning).sliced(colon);
    const bool known = rest == u": unparseable or missing amount" ||
                       (rest.startsWith(u": unparseable date \"") && rest.endsWith(u'"'));
    pv::fuzz::check(known, "a warning of another form", warning);
  }
}

void drainSamples(const pv::StatementSamples& samples, qsizetype rows, const QString& text) {
  qsizetype n = 0;
  while (std::optional<QString> sample = samples()) {
    pv::fuzz::check(!sample->isEmpty() && *sample == sample->trimmed(), "an empty or untrimmed sample", text);
    pv::fuzz::check(++n <= 2 * rows, "more samples than cells", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const QString& text = in.text;
    const QChar delimiter = in.flag(1) && !in.flag(2) ? u';' : in.flag(2) && !in.flag(1) ? u'\t' : u',';
    pv::QifOptions options;
    if (in.flag(4)) options = {pv::QifDateFormat::dayMonthYear, pv::QifDecimalSeparator::comma};
    const pv::CsvColumnMap map =
        in.flag(8) ? pv::CsvColumnMap{}.with(pv::CsvColumn::date, 0).with(pv::CsvColumn::payee, 1).with(
                         pv::CsvColumn::amount, 2)
                   : pv::CsvColumnMap::legacyLayout();

    const QList<QStringView> rows = rowsOf(text);
    const Reading reading = read(text, delimiter, map, options);
    checkReading(reading, rows.size(), text);

    for (const QStringView row : rows) {
      const QStringList cells = pv::splitCsvRow(row, delimiter);
      pv::fuzz::check(!cells.isEmpty(), "a row without cells", row.toString());
      if (!row.contains(u'"')) {
        pv::fuzz::check(cells == row.toString().split(delimiter), "an unquoted row split otherwise", row.toString());
      }
    }

    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    const Reading again = read(crlf, delimiter, map, options);
    pv::fuzz::check(again.transactions == reading.transactions && again.warnings == reading.warnings,
                    "CRLF lines read otherwise", text);

    drainSamples(pv::csvDateSamples(text, map, delimiter), rows.size(), text);
    drainSamples(pv::csvAmountSamples(text, map, delimiter), rows.size(), text);
    (void)pv::detectDateFormat(pv::csvDateSamples(text, map, delimiter));
    (void)pv::detectDecimalSeparator(pv::csvAmountSamples(text, map, delimiter));
    (void)pv::csvHeaderCells(text, delimiter);
  });
  return 0;
}
