#include "import/statements/ofx_parser.h"

#include <QStringView>

#include "import/statements/internal/ofx_sgml_reader.h"
#include "import/statements/internal/ofx_xml_reader.h"

namespace pv {

QList<TransactionInfo> OfxParseResult::allTransactions() const {
  QList<TransactionInfo> all;
  for (const OfxStatement& statement : statements) all += statement.transactions;
  return all;
}

namespace {

// Where the body starts: the first root marker of the first kind found,
// else any "<OFX". The markers are ASCII, so a search that ignores case
// keeps the text's own positions.
qsizetype bodyStart(const QString& text) {
  for (const char16_t* marker : {u"<OFX>", u"<OFX ", u"<OFC>", u"<OFC "}) {
    const qsizetype at = text.indexOf(QStringView(marker), 0, Qt::CaseInsensitive);
    if (at >= 0) return at;
  }
  const qsizetype at = text.indexOf(u"<OFX", 0, Qt::CaseInsensitive);
  if (at >= 0) return at;
  throw OfxFormatException(QLatin1String(kOfxNoMarker));
}

// Version 1 headers are "NAME:VALUE" lines; version 2 writes OFXHEADER="200"
// in a processing instruction, which does not match.
bool isSgmlFormat(const QString& text) {
  const QStringView head = QStringView(text).left(1024);
  return head.contains(u"DATA:OFXSGML", Qt::CaseInsensitive) || head.contains(u"OFXHEADER:", Qt::CaseInsensitive);
}

// A body with no header to tell (none, or an XML declaration over it) is
// SGML when its first element with a value is not closed right after it.
bool looksSgml(QStringView body) {
  qsizetype lt = body.indexOf(u'<');
  while (lt >= 0 && lt + 1 < body.size()) {
    const qsizetype gt = body.indexOf(u'>', lt + 1);
    if (gt < 0) return false;
    const QChar first = body[lt + 1];
    const qsizetype next = body.indexOf(u'<', gt + 1);
    if (first != u'/' && first != u'?' && first != u'!' && body[gt - 1] != u'/') {
      const QStringView value = body.mid(gt + 1, (next < 0 ? body.size() : next) - gt - 1).trimmed();
      if (!value.isEmpty()) {
        if (next < 0) return true;
        QStringView name = body.mid(lt + 1, gt - lt - 1).trimmed();
        for (qsizetype i = 0; i < name.size(); ++i) {
          if (name[i].isSpace()) {
            name = name.left(i);
            break;
          }
        }
        const QStringView closing = body.mid(next);
        return !(closing.startsWith(u"</") && closing.mid(2).startsWith(name, Qt::CaseInsensitive));
      }
    }
    lt = next;
  }
  return false;
}

}  // namespace

OfxParseResult parseOfx(const QString& text, const StatementWarning& onWarning) {
  const qsizetype start = bodyStart(text);
  const QString body = text.mid(start);
  OfxParseResult result;
  if (isSgmlFormat(text) || looksSgml(body)) {
    result.statements = ofx::readSgmlBody(body, onWarning);
  } else {
    result.statements = ofx::readXmlBody(body, QStringView(text).left(start), onWarning);
  }
  return result;
}

}  // namespace pv
