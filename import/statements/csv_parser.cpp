#include "import/statements/csv_parser.h"

#include <QString>
#include <optional>
#include <utility>

#include "import/statements/internal/statement_lines.h"
#include "import/statements/statement_values.h"

namespace pv {

QStringList splitCsvRow(QStringView line, QChar delimiter) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        cell += u'"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == delimiter && !quoted) {
      cells.append(std::move(cell));
      cell = QString();
    } else {
      cell += c;
    }
  }
  cells.append(std::move(cell));
  return cells;
}

namespace {

// Out of range, or no such column: the empty text.
QString cellAt(const QStringList& cells, int index) {
  if (index < 0 || index >= cells.size()) return {};
  return cells[index].trimmed();
}

// Nothing for an empty or unreadable cell.
std::optional<Decimal> amountCell(const QStringList& cells, int index, QifDecimalSeparator separator) {
  const QString cell = cellAt(cells, index);
  if (cell.isEmpty()) return std::nullopt;
  return parseStatementAmount(cell, separator);
}

// A missing column counts 0; a present one gives nothing when its cell is
// empty or does not read. The row's amount is deposit minus withdrawal,
// nothing only when neither gives a value.
std::optional<Decimal> rowAmount(const QStringList& cells, const CsvColumnMap& map, QifDecimalSeparator separator) {
  if (map.hasAmountColumn()) return amountCell(cells, map.amount, separator);
  const std::optional<Decimal> withdrawal =
      map.withdrawal < 0 ? std::optional<Decimal>(Decimal()) : amountCell(cells, map.withdrawal, separator);
  const std::optional<Decimal> deposit =
      map.deposit < 0 ? std::optional<Decimal>(Decimal()) : amountCell(cells, map.deposit, separator);
  if (!withdrawal && !deposit) return std::nullopt;
  return deposit.value_or(Decimal()) - withdrawal.value_or(Decimal());
}

QString rowWarning(int row, const QString& what) { return QStringLiteral("row ") + QString::number(row) + what; }

}  // namespace

QStringList csvHeaderCells(QStringView text, QChar delimiter) {
  StatementLines lines(text);
  const std::optional<QStringView> first = lines.next();
  if (!first) return {};
  QStringList cells = splitCsvRow(*first, delimiter);
  for (QString& cell : cells) {
    cell = cell.trimmed();
    if (cell.isEmpty()) continue;
    for (const QifDateFormat order : {QifDateFormat::monthDayYear, QifDateFormat::dayMonthYear,
                                      QifDateFormat::yearMonthDay}) {
      if (parseStatementDate(cell, order)) return {};
    }
    for (const QifDecimalSeparator mark : {QifDecimalSeparator::period, QifDecimalSeparator::comma}) {
      if (parseStatementAmount(cell, mark)) return {};
    }
  }
  return cells;
}

QList<TransactionInfo> parseCsv(QStringView text, QChar delimiter, const CsvColumnMap& map,
                                const StatementWarning& onWarning, QifOptions options) {
  QList<TransactionInfo> transactions;
  const auto warn = [&](const QString& warning) {
    if (onWarning) onWarning(warning);
  };
  StatementLines lines(text);
  int row = 0;
  while (std::optional<QStringView> line = lines.next()) {
    ++row;
    const QStringList cells = splitCsvRow(*line, delimiter);
    const QString dateCell = cellAt(cells, map.date);
    if (dateCell.isEmpty()) continue;
    const std::optional<QDate> date = parseStatementDate(dateCell, options.dateFormat);
    if (!date) {
      warn(rowWarning(row, QStringLiteral(": unparseable date ") + quotedCell(dateCell)));
      continue;
    }
    const std::optional<Decimal> amount = rowAmount(cells, map, options.decimalSeparator);
    if (!amount) {
      warn(rowWarning(row, QStringLiteral(": unparseable or missing amount")));
      continue;
    }
    TransactionInfo t;
    t.date = *date;
    t.payee = cellAt(cells, map.payee);
    t.category = cellAt(cells, map.category);
    t.checkNumber = cellAt(cells, map.number);
    t.memo = cellAt(cells, map.comment);
    t.amount = *amount;
    t.status = cellAt(cells, map.status);
    transactions.append(std::move(t));
  }
  return transactions;
}

StatementSamples csvDateSamples(QStringView text, const CsvColumnMap& map, QChar delimiter) {
  return [lines = StatementLines(text), column = map.date, delimiter]() mutable -> std::optional<QString> {
    while (std::optional<QStringView> line = lines.next()) {
      QString cell = cellAt(splitCsvRow(*line, delimiter), column);
      if (!cell.isEmpty()) return cell;
    }
    return std::nullopt;
  };
}

StatementSamples csvAmountSamples(QStringView text, const CsvColumnMap& map, QChar delimiter) {
  // Without an amount column a line gives up to two samples: the deposit
  // cell waits while the withdrawal cell goes out.
  return [lines = StatementLines(text), map, delimiter,
          waiting = std::optional<QString>()]() mutable -> std::optional<QString> {
    if (waiting) return std::exchange(waiting, std::nullopt);
    while (std::optional<QStringView> line = lines.next()) {
      const QStringList cells = splitCsvRow(*line, delimiter);
      if (map.hasAmountColumn()) {
        QString cell = cellAt(cells, map.amount);
        if (!cell.isEmpty()) return cell;
        continue;
      }
      QString withdrawal = cellAt(cells, map.withdrawal);
      QString deposit = cellAt(cells, map.deposit);
      if (withdrawal.isEmpty() && deposit.isEmpty()) continue;
      if (withdrawal.isEmpty()) return deposit;
      if (!deposit.isEmpty()) waiting = std::move(deposit);
      return withdrawal;
    }
    return std::nullopt;
  };
}

}  // namespace pv
