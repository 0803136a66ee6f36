// The reader of QIF statement files (Quicken Interchange Format): records of
// one-character code lines, each ended by a "^" line. Pure functions of the
// text; no input or output; safe on any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

#include "import/statements/statement_format.h"
#include "import/statements/transaction_info.h"

namespace pv {

// Told one text for each record left out because its date or amount does not
// read, with the record's number: records are counted from 1, each ended by a
// "^" line, the lines after the last "^" making one more. The text names
// neither; callers show "record N: " before it.
using QifWarning = std::function<void(int record, const QString& warning)>;

// Reads the decoded text of a QIF file: one transaction per record with a
// date and an amount, in file order, with its split lines. Never throws for
// the content: a record whose date or amount does not read is told to
// onWarning (which may be empty); a record without either, and a split line
// without a category or a readable amount, is left out silently.
[[nodiscard]] QList<TransactionInfo> parseQif(QStringView text, const QifWarning& onWarning, QifOptions options);

// The date texts of the file (every trimmed line "D..." of two characters or
// more, without its "D"), read a line at a time as the detector asks. They
// point into the text, which must outlive the sequence.
[[nodiscard]] StatementSamples qifDateSamples(QStringView text);

// The amount texts of the "T..." lines, as qifDateSamples gives the dates.
[[nodiscard]] StatementSamples qifAmountSamples(QStringView text);

// A temporary text would be gone before its samples are read.
StatementSamples qifDateSamples(QString&&) = delete;
StatementSamples qifAmountSamples(QString&&) = delete;

}  // namespace pv
