// A QIF file is a text of lines; each trimmed line's first character is its
// code and the rest its value, kept as it stands:
//   D date   T amount   C cleared status   N number   P payee   M memo
//   L category, or [account] for a transfer
//   S split category or [account], E split memo, $ split amount: an S ends
//     the split line before it
//   ^ ends the record
// Other lines ("!Type:Bank", "!Account", U, A, ...) are passed over, and a
// later line of a code replaces the earlier one.
#include "import/statements/qif_parser.h"

#include <optional>

#include "import/statements/internal/statement_lines.h"
#include "import/statements/statement_values.h"

namespace pv {

namespace {

// "[name]" names an account; "[name]/class" and the rest are categories.
std::optional<QString> bracketedAccount(const QString& text) {
  if (text.size() < 2 || !text.startsWith(u'[') || !text.endsWith(u']')) return std::nullopt;
  return text.sliced(1, text.size() - 2);
}

class QifReader {
 public:
  QifReader(const QifWarning& onWarning, QifOptions options) : onWarning_(onWarning), options_(options) {}

  void read(QStringView line) {
    QString value = line.sliced(1).toString();
    switch (line.front().unicode()) {
      case u'D': date_ = std::move(value); break;
      case u'T': amount_ = std::move(value); break;
      case u'C': status_ = std::move(value); break;
      case u'N': number_ = std::move(value); break;
      case u'P': payee_ = std::move(value); break;
      case u'M': memo_ = std::move(value); break;
      case u'L': category_ = std::move(value); break;
      case u'S':
        flushSplit();
        splitCategory_ = std::move(value);
        break;
      case u'E': splitMemo_ = std::move(value); break;
      case u'$': splitAmount_ = std::move(value); break;
      case u'^':
        flush();
        ++record_;
        break;
      default: break;
    }
  }

  // Ends the last record, which may lack its "^".
  [[nodiscard]] QList<TransactionInfo> finish() {
    flush();
    return std::move(transactions_);
  }

 private:
  void flushSplit() {
    if (!splitCategory_.isEmpty() && !splitAmount_.isEmpty()) {
      if (std::optional<Decimal> amount = parseStatementAmount(splitAmount_, options_.decimalSeparator)) {
        SplitItemInfo split;
        if (std::optional<QString> account = bracketedAccount(splitCategory_)) {
          split.transferAccount = *account;
        } else {
          split.category = splitCategory_;
        }
        split.amount = *amount;
        split.memo = splitMemo_;
        splits_.append(std::move(split));
      }
    }
    splitCategory_.clear();
    splitMemo_.clear();
    splitAmount_.clear();
  }

  void flush() {
    flushSplit();
    if (!date_.isEmpty() && !amount_.isEmpty()) produce();
    date_.clear();
    amount_.clear();
    status_.clear();
    number_.clear();
    payee_.clear();
    memo_.clear();
    category_.clear();
    splits_.clear();
  }

  void produce() {
    const std::optional<QDate> date = parseStatementDate(date_, options_.dateFormat);
    if (!date) return warn(QStringLiteral("unparseable date ") + quotedCell(date_));
    const std::optional<Decimal> amount = parseStatementAmount(amount_, options_.decimalSeparator);
    if (!amount) return warn(QStringLiteral("unparseable amount ") + quotedCell(amount_));
    TransactionInfo t;
    t.date = *date;
    t.payee = payee_;
    t.checkNumber = number_;
    t.memo = memo_;
    t.amount = *amount;
    t.status = status_;
    t.splits = splits_;
    if (std::optional<QString> account = bracketedAccount(category_)) {
      t.isTransfer = true;
      t.transferAccount = *account;
    } else {
      t.category = category_;
    }
    transactions_.append(std::move(t));
  }

  void warn(const QString& warning) const {
    if (onWarning_) onWarning_(record_, warning);
  }

  const QifWarning& onWarning_;
  const QifOptions options_;
  int record_ = 1;  // the number of the record being read
  QString date_, amount_, status_, number_, payee_, memo_, category_;
  QString splitCategory_, splitMemo_, splitAmount_;
  QList<SplitItemInfo> splits_;  // the record's completed split lines
  QList<TransactionInfo> transactions_;
};

StatementSamples codeSamples(QStringView text, char16_t code) {
  return [lines = StatementLines(text), code]() mutable -> std::optional<QString> {
    while (std::optional<QStringView> line = lines.next()) {
      if (line->size() >= 2 && line->front() == code) return line->sliced(1).toString();
    }
    return std::nullopt;
  };
}

}  // namespace

QList<TransactionInfo> parseQif(QStringView text, const QifWarning& onWarning, QifOptions options) {
  QifReader reader(onWarning, options);
  StatementLines lines(text);
  while (std::optional<QStringView> line = lines.next()) reader.read(*line);
  return reader.finish();
}

StatementSamples qifDateSamples(QStringView text) { return codeSamples(text, u'D'); }

StatementSamples qifAmountSamples(QStringView text) { return codeSamples(text, u'T'); }

}  // namespace pv
