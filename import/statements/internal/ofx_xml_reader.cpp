#include "import/statements/internal/ofx_xml_reader.h"

#include <QXmlStreamReader>
#include <vector>

#include "import/statements/internal/ofx_statements.h"

namespace pv::ofx {
namespace {

// The document as a flat list of elements in document order: an element's
// descendants are the elements after it up to its `end`, and its text
// content is its span of the document's joined character data.
struct XmlElement {
  QString name;
  qsizetype end = 0;
  qsizetype textStart = 0;
  qsizetype textEnd = 0;
  std::vector<qsizetype> children;
};

struct XmlTree {
  std::vector<XmlElement> elements;
  QString text;

  [[nodiscard]] qsizetype firstChild(qsizetype parent, QStringView name) const {
    for (const qsizetype child : elements[static_cast<std::size_t>(parent)].children) {
      if (elements[static_cast<std::size_t>(child)].name == name) return child;
    }
    return -1;
  }

  [[nodiscard]] QString textOf(qsizetype element) const {
    if (element < 0) return {};
    const XmlElement& e = elements[static_cast<std::size_t>(element)];
    return text.mid(e.textStart, e.textEnd - e.textStart).trimmed();
  }

  [[nodiscard]] QString childText(qsizetype parent, QStringView name) const {
    return textOf(firstChild(parent, name));
  }

  // Elements named `name` within [from, to), in document order.
  [[nodiscard]] std::vector<qsizetype> named(QStringView name, qsizetype from, qsizetype to) const {
    std::vector<qsizetype> found;
    for (qsizetype i = from; i < to; ++i) {
      if (elements[static_cast<std::size_t>(i)].name == name) found.push_back(i);
    }
    return found;
  }

  [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(elements.size()); }
  [[nodiscard]] qsizetype endOf(qsizetype element) const { return elements[static_cast<std::size_t>(element)].end; }
};

// The position of a fault in the whole file: the reader counts from the
// body's start, which sits on the last line of what comes before it.
QString placeInFile(const QXmlStreamReader& reader, QStringView before) {
  qint64 lines = 0;
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < before.size(); ++i) {
    if (before[i] == u'\n' || before[i] == u'\r') {
      if (before[i] == u'\r' && i + 1 < before.size() && before[i + 1] == u'\n') ++i;
      ++lines;
      lineStart = i + 1;
    }
  }
  qint64 column = reader.columnNumber() + 1;
  if (reader.lineNumber() == 1) column += before.size() - lineStart;
  return QStringLiteral(" (line %1, column %2)").arg(reader.lineNumber() + lines).arg(column);
}

XmlTree readTree(const QString& body, QStringView before) {
  XmlTree tree;
  QXmlStreamReader reader(body);
  reader.setNamespaceProcessing(false);
  std::vector<qsizetype> open;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        const qsizetype index = tree.size();
        if (!open.empty()) tree.elements[static_cast<std::size_t>(open.back())].children.push_back(index);
        XmlElement element;
        element.name = reader.qualifiedName().toString();
        element.textStart = tree.text.size();
        tree.elements.push_back(std::move(element));
        open.push_back(index);
        break;
      }
      case QXmlStreamReader::EndElement: {
        XmlElement& element = tree.elements[static_cast<std::size_t>(open.back())];
        element.end = tree.size();
        element.textEnd = tree.text.size();
        open.pop_back();
        break;
      }
      case QXmlStreamReader::Characters:
        tree.text += reader.text();
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    throw OfxFormatException(QLatin1String(kOfxXmlParseFailed) + reader.errorString() + placeInFile(reader, before));
  }
  return tree;
}

TransactionTexts transactionTexts(const XmlTree& tree, qsizetype trn) {
  TransactionTexts t;
  t.date = tree.childText(trn, u"DTPOSTED");
  if (t.date.isEmpty()) {
    t.date = tree.childText(trn, u"DTAVAIL");
    t.dateElement = "DTAVAIL";
  }
  t.amount = tree.childText(trn, u"TRNAMT");
  t.checkNumber = tree.childText(trn, u"CHECKNUM");
  if (t.checkNumber.isEmpty()) t.checkNumber = tree.childText(trn, u"CHKNUM");
  t.name = decodeEntities(tree.childText(trn, u"NAME"));
  t.fitId = tree.childText(trn, u"FITID");
  t.memo = buildMemo(tree.childText(trn, u"MEMO"), tree.childText(trn, u"REFNUM"));
  return t;
}

}  // namespace

QList<OfxStatement> readXmlBody(const QString& body, QStringView before, const StatementWarning& onWarning) {
  const XmlTree tree = readTree(body, before);
  StatementCollector statements(onWarning);

  // Investment statements are counted, not read.
  const std::vector<qsizetype> investments = tree.named(u"INVSTMTRS", 0, tree.size());
  const auto tellInvestments = [&] {
    if (!onWarning) return;
    for (const qsizetype investment : investments) {
      int count = 0;
      for (qsizetype i = investment + 1; i < tree.endOf(investment); ++i) {
        if (isInvestmentTransaction(tree.elements[static_cast<std::size_t>(i)].name)) ++count;
      }
      if (count == 0) continue;
      const qsizetype account = tree.firstChild(investment, u"INVACCTFROM");
      onWarning(investmentNotImported(account < 0 ? QString() : tree.childText(account, u"ACCTID"), count));
    }
  };
  const auto insideInvestment = [&](qsizetype element) {
    for (const qsizetype investment : investments) {
      if (element > investment && element < tree.endOf(investment)) return true;
    }
    return false;
  };

  std::vector<qsizetype> banks = tree.named(u"STMTRS", 0, tree.size());
  const std::vector<qsizetype> cards = tree.named(u"CCSTMTRS", 0, tree.size());
  if (banks.empty() && cards.empty()) {
    for (const qsizetype trn : tree.named(u"STMTTRN", 0, tree.size())) {
      if (!insideInvestment(trn)) statements.addTransaction(transactionTexts(tree, trn));
    }
    tellInvestments();
    return statements.finish();
  }

  const std::size_t bankCount = banks.size();
  banks.insert(banks.end(), cards.begin(), cards.end());
  for (std::size_t i = 0; i < banks.size(); ++i) {
    const qsizetype statement = banks[i];
    if (i > 0) statements.startStatement();
    OfxStatement& current = statements.current();
    qsizetype account = tree.firstChild(statement, u"BANKACCTFROM");
    if (account < 0) account = tree.firstChild(statement, u"CCACCTFROM");
    if (account >= 0) {
      current.accountId = tree.childText(account, u"ACCTID");
      current.accountType = tree.childText(account, u"ACCTTYPE");
    }
    current.isCreditCard = i >= bankCount;
    for (const qsizetype trn : tree.named(u"STMTTRN", statement + 1, tree.endOf(statement))) {
      statements.addTransaction(transactionTexts(tree, trn));
    }
  }
  tellInvestments();
  return statements.finish();
}

}  // namespace pv::ofx
