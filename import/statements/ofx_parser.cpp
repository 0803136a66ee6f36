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

}  // namespace

OfxParseResult parseOfx(const QString& text, const StatementWarning& onWarning) {
  const qsizetype start = bodyStart(text);
  const QString body = text.mid(start);
  OfxParseResult result;
  if (isSgmlFormat(text)) {
    result.statements = ofx::readSgmlBody(body, onWarning);
  } else {
    result.statements = ofx::readXmlBody(body, QStringView(text).left(start), onWarning);
  }
  return result;
}

}  // namespace pv
