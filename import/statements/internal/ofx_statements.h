// What the two OFX body readers share: the element texts of one STMTTRN,
// their reading into a TransactionInfo, and the collecting of statements
// with one warning for each transaction that does not read.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "core/decimal.h"
#include "import/statements/ofx_parser.h"
#include "import/statements/transaction_info.h"

namespace pv::ofx {

// &amp; first, then &lt; &gt; &apos; &quot;, each in one pass over the text.
[[nodiscard]] QString decodeEntities(const QString& text);

// MEMO and REFNUM trimmed, the empty ones left out, joined by a space, every
// run of white space made one space.
[[nodiscard]] QString buildMemo(QStringView memo, QStringView refNum);

// YYYYMMDD from the first eight characters; what follows (time, zone) is
// ignored. A month or day past its range rolls over, as the file means it.
[[nodiscard]] std::optional<QDate> parseOfxDate(QStringView text);

// A TRNAMT: a period or a comma for the decimal mark, spaces and the other
// mark grouping thousands ("-1 234,56", "1,234.56").
[[nodiscard]] std::optional<Decimal> parseOfxAmount(QStringView text);

// The element texts of one STMTTRN, already trimmed and decoded.
struct TransactionTexts {
  QString date;
  const char* dateElement = "DTPOSTED";  // the element the date came from
  QString amount;
  QString fitId;
  QString name;
  QString checkNumber;
  QString memo;
};

// The transactions of an investment statement (INVSTMTRS), which is not
// imported: the buys, sales, income and other aggregates of its INVTRANLIST,
// and the cash lines (INVBANKTRAN) beside them.
[[nodiscard]] bool isInvestmentTransaction(QStringView tag);
// The warning for an investment statement's `count` transactions.
[[nodiscard]] QString investmentNotImported(const QString& accountId, int count);
// The warning for a file that ends inside a transaction list.
[[nodiscard]] QString endsBeforeStatementCloses();

// The statements in the making. Transactions are numbered within their
// statement from 1, counting those that do not read.
class StatementCollector {
 public:
  explicit StatementCollector(const StatementWarning& onWarning) : onWarning_(onWarning) {}

  // Starts another statement; the current one is kept as it stands.
  void startStatement();
  [[nodiscard]] OfxStatement& current() { return current_; }
  [[nodiscard]] bool hasFinished() const { return !statements_.isEmpty(); }
  // A STMTTRN was met in the current statement, read or not.
  [[nodiscard]] bool hasTransactionElements() const { return position_ > 0; }
  // Adds the transaction, or tells the warning when it does not read.
  void addTransaction(const TransactionTexts& texts);
  // Every statement, the current one last.
  [[nodiscard]] QList<OfxStatement> finish();

 private:
  const StatementWarning& onWarning_;
  QList<OfxStatement> statements_;
  OfxStatement current_;
  int position_ = 0;  // STMTTRN elements seen in the current statement
};

}  // namespace pv::ofx
