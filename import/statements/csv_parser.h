// The reader of statement CSV files under a column map the caller gives.
// Its quoting is its own, not RFC 4180's: a quote opens or closes anywhere
// in a cell, and no cell spans lines. Pure functions of the text; no input
// or output; safe on any thread.
#pragma once

#include <QChar>
#include <QList>
#include <QStringList>
#include <QStringView>

#include "import/statements/csv_column_map.h"
#include "import/statements/statement_format.h"
#include "import/statements/transaction_info.h"

namespace pv {

// The cells of one line, untrimmed: the delimiter outside quotes ends a
// cell; a double quote turns quoting on or off wherever it stands and is
// dropped, a doubled one inside quotes gives one. Always at least one cell.
[[nodiscard]] QStringList splitCsvRow(QStringView line, QChar delimiter);

// Reads the decoded text of a CSV file: every non-empty trimmed line is a
// row, the header line included, numbered from 1. A row with an empty date
// cell is passed over; one whose date or amount does not read is told to
// onWarning (which may be empty) as "row N: ..." and left out. Never throws
// for the content.
[[nodiscard]] QList<TransactionInfo> parseCsv(QStringView text, QChar delimiter, const CsvColumnMap& map,
                                              const StatementWarning& onWarning, QifOptions options);

// The cells of the first line, trimmed, when it is a header: no cell of it
// reads as a date in any order or as an amount. Empty otherwise.
[[nodiscard]] QStringList csvHeaderCells(QStringView text, QChar delimiter);

// The non-empty date cells, a line at a time as the detector asks; a header
// gives its caption. They are read from the text, which must outlive the
// sequence.
[[nodiscard]] StatementSamples csvDateSamples(QStringView text, const CsvColumnMap& map, QChar delimiter);

// The non-empty amount cells the same way: the amount column's when the map
// has one, else a line's withdrawal cell and then its deposit cell.
[[nodiscard]] StatementSamples csvAmountSamples(QStringView text, const CsvColumnMap& map, QChar delimiter);

// A temporary text would be gone before its samples are read.
StatementSamples csvDateSamples(QString&&, const CsvColumnMap&, QChar) = delete;
StatementSamples csvAmountSamples(QString&&, const CsvColumnMap&, QChar) = delete;

}  // namespace pv
