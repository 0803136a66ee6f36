#include "import/statements/internal/ofx_sgml_reader.h"

#include <QStringView>

#include <utility>

#include "import/statements/internal/ofx_statements.h"

namespace pv::ofx {
namespace {

// A value's text: each line break (CR LF, CR or LF) one space, trimmed.
QString valueText(QStringView raw) {
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (c == u'\r') {
      if (i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
      out += u' ';
    } else if (c == u'\n') {
      out += u' ';
    } else {
      out += c;
    }
  }
  return out.trimmed();
}

// The fields of the STMTTRN being read; CHECKNUM and CHKNUM share one.
struct OpenTransaction {
  QString dtPosted;
  QString dtAvail;
  QString trnAmt;
  QString fitId;
  QString name;
  QString checkNumber;
  QString memo;
  QString refNum;

  [[nodiscard]] TransactionTexts texts() const {
    TransactionTexts t;
    t.date = dtPosted.isEmpty() ? dtAvail : dtPosted;
    t.dateElement = dtPosted.isEmpty() ? "DTAVAIL" : "DTPOSTED";
    t.amount = trnAmt;
    t.fitId = fitId;
    t.name = decodeEntities(decodeEntities(name));
    t.checkNumber = checkNumber;
    t.memo = buildMemo(memo, refNum);
    return t;
  }

  // Takes a transaction field; false for any other tag.
  bool take(const QString& tag, const QString& value) {
    QString* field = nullptr;
    if (tag == u"DTPOSTED") field = &dtPosted;
    else if (tag == u"DTAVAIL") field = &dtAvail;
    else if (tag == u"TRNAMT") field = &trnAmt;
    else if (tag == u"FITID") field = &fitId;
    else if (tag == u"NAME") field = &name;
    else if (tag == u"CHECKNUM" || tag == u"CHKNUM") field = &checkNumber;
    else if (tag == u"MEMO") field = &memo;
    else if (tag == u"REFNUM") field = &refNum;
    if (!field) return false;
    *field = value;
    return true;
  }
};

class SgmlReader {
 public:
  explicit SgmlReader(const StatementWarning& onWarning) : onWarning_(onWarning), statements_(onWarning) {}

  void element(const QString& tag, const QString& value) {
    if (tag == u"INVSTMTRS") {
      endTransaction();
      endInvestment();
      investing_ = true;
      return;
    }
    if (investing_) {
      if (tag == u"STMTRS" || tag == u"CCSTMTRS") {
        endInvestment();
      } else {
        if (tag == u"ACCTID") investmentAccount_ = value;
        if (isInvestmentTransaction(tag)) ++investmentTransactions_;
        return;
      }
    }
    if (tag == u"BANKTRANLIST") listOpen_ = true;
    if (tag == u"STMTRS" || tag == u"CCSTMTRS") {
      endTransaction();
      if (statements_.hasFinished() || statements_.hasTransactionElements() ||
          !statements_.current().accountId.isEmpty()) {
        statements_.startStatement();
      }
      statements_.current().isCreditCard = tag == u"CCSTMTRS";
    } else if (tag == u"STMTTRN") {
      // A STMTTRN left open by the one before it still counts.
      endTransaction();
      open_ = OpenTransaction{};
      inside_ = true;
    } else if (inside_) {
      open_.take(tag, value);
    } else if (tag == u"ACCTID") {
      statements_.current().accountId = value;
    } else if (tag == u"ACCTTYPE") {
      statements_.current().accountType = value;
    }
  }

  void closing(const QString& tag) {
    if (tag == u"OFX" || tag == u"OFC") rootClosed_ = true;
    if (tag == u"INVSTMTRS") return endInvestment();
    if (investing_) return;
    if (tag == u"BANKTRANLIST") listOpen_ = false;
    // Closing tags change nothing but the end of a transaction, which also
    // ends with its list or its statement when its own closing is missing.
    if (tag == u"STMTTRN" || tag == u"BANKTRANLIST" || tag == u"STMTRS" || tag == u"CCSTMTRS") endTransaction();
  }

  QList<OfxStatement> finish() {
    endTransaction();
    endInvestment();
    // Cut inside a transaction list: a file that closes its root only left
    // the list's closing out.
    if (listOpen_ && !rootClosed_ && onWarning_) onWarning_(endsBeforeStatementCloses());
    return statements_.finish();
  }

 private:
  void endInvestment() {
    if (!std::exchange(investing_, false)) return;
    if (investmentTransactions_ > 0 && onWarning_) {
      onWarning_(investmentNotImported(investmentAccount_, investmentTransactions_));
    }
    investmentAccount_.clear();
    investmentTransactions_ = 0;
  }

  void endTransaction() {
    if (!inside_) return;
    inside_ = false;
    statements_.addTransaction(open_.texts());
  }

  const StatementWarning& onWarning_;
  StatementCollector statements_;
  OpenTransaction open_;
  bool inside_ = false;
  bool listOpen_ = false;  // a BANKTRANLIST not closed yet
  bool rootClosed_ = false;
  // Inside an investment statement, which is counted rather than read.
  bool investing_ = false;
  QString investmentAccount_;
  int investmentTransactions_ = 0;
};

// The tag's name, upper-cased: up to its first white space; a closing "/"
// is kept and a self-closing one dropped (selfClosed then tells it).
QString tagName(QStringView inner, bool& selfClosed) {
  inner = inner.trimmed();
  selfClosed = inner.endsWith(u'/');
  if (selfClosed) inner.chop(1);
  qsizetype end = 0;
  while (end < inner.size() && !inner[end].isSpace()) ++end;
  return inner.left(end).toString().toUpper();
}

}  // namespace

QList<OfxStatement> readSgmlBody(const QString& body, const StatementWarning& onWarning) {
  SgmlReader reader(onWarning);
  const QStringView text(body);
  const qsizetype n = text.size();
  qsizetype lt = text.indexOf(u'<');
  while (lt >= 0) {
    if (text.mid(lt).startsWith(u"<!--")) {
      const qsizetype close = text.indexOf(u"-->", lt + 4);
      if (close < 0) break;
      lt = text.indexOf(u'<', close + 3);
      continue;
    }
    // The tag ends at the first ">"; a "<" before it makes the first a stray.
    qsizetype gt = lt + 1;
    while (gt < n && text[gt] != u'>' && text[gt] != u'<') ++gt;
    if (gt == n) break;
    if (text[gt] == u'<') {
      lt = gt;
      continue;
    }
    const qsizetype next = text.indexOf(u'<', gt + 1);
    bool selfClosed = false;
    const QString tag = tagName(text.mid(lt + 1, gt - lt - 1), selfClosed);
    if (tag.startsWith(u'/')) {
      reader.closing(tag.mid(1));
    } else if (!tag.isEmpty()) {
      const QStringView raw = selfClosed ? QStringView() : text.mid(gt + 1, (next < 0 ? n : next) - gt - 1);
      reader.element(tag, decodeEntities(valueText(raw)));
    }
    lt = next;
  }
  return reader.finish();
}

}  // namespace pv::ofx
