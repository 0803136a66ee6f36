// The OFX statement reader. Only OfxFormatException escapes, with one of its
// two messages; every statement's transactions have valid dates and the
// fields OFX never fills left empty; every warning names its statement. A
// version 1 body reads the same with its line breaks as bare carriage
// returns. The marks and places bytes are not used; flag 1 decodes the bytes
// as a picked file is decoded, flag 2 puts a version 1 header before the
// text and flag 4 an <OFX> root.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/internal/ofx_statements.h"
#include "import/statements/ofx_parser.h"

namespace {

struct Reading {
  std::optional<pv::OfxParseResult> result;
  QStringList warnings;
};

Reading read(const QString& text) {
  Reading reading;
  try {
    reading.result = pv::parseOfx(text, [&](const QString& warning) { reading.warnings.append(warning); });
  } catch (const pv::OfxFormatException& e) {
    const bool known = e.message() == QLatin1String(pv::kOfxNoMarker) ||
                       e.message().startsWith(QLatin1String(pv::kOfxXmlParseFailed));
    pv::fuzz::check(known, "an OfxFormatException with another message", e.message());
  }
  return reading;
}

bool readAsSgml(const QString& text) {
  const QStringView head = QStringView(text).left(1024);
  return head.contains(u"DATA:OFXSGML", Qt::CaseInsensitive) || head.contains(u"OFXHEADER:", Qt::CaseInsensitive);
}

void checkResult(const pv::OfxParseResult& result, const QStringList& warnings, const QString& text) {
  pv::fuzz::check(!result.statements.isEmpty(), "no statement", text);
  qsizetype count = 0;
  for (const pv::OfxStatement& statement : result.statements) {
    for (const pv::TransactionInfo& t : statement.transactions) {
      pv::fuzz::check(t.date.isValid(), "a transaction without a valid date", text);
      pv::fuzz::check(t.category.isEmpty() && t.transferAccount.isEmpty() && t.status.isEmpty() && !t.isTransfer &&
                          t.splits.isEmpty(),
                      "a field OFX does not fill is set", text);
    }
    count += statement.transactions.size();
  }
  pv::fuzz::check(result.allTransactions().size() == count, "allTransactions is not every statement's", text);
  for (const QString& warning : warnings) {
    // A transaction's warning names its statement; the file's own name
    // an investment statement or the cut.
    pv::fuzz::check(warning.startsWith(u"Statement ") || warning.startsWith(u"An investment statement") ||
                        warning == pv::ofx::endsBeforeStatementCloses(),
                    "a warning that names no statement", warning);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    QString text = in.flag(1) ? pv::decodeLegacyText(in.bytes) : in.text;
    if (in.flag(4)) text.prepend(QStringLiteral("<OFX>"));
    if (in.flag(2)) text.prepend(QStringLiteral("OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n"));

    const Reading reading = read(text);
    if (!reading.result) return;
    checkResult(*reading.result, reading.warnings, text);

    QString crOnly = text;
    crOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', u'\r');
    if (!readAsSgml(text) || !readAsSgml(crOnly)) return;
    const Reading again = read(crOnly);
    pv::fuzz::check(again.result && again.result->statements == reading.result->statements &&
                        again.warnings == reading.warnings,
                    "bare carriage returns read otherwise", text);
  });
  return 0;
}
