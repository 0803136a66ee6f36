// The QIF statement reader and its samples. Nothing throws; every
// transaction has a valid date, a transfer no category and a split line
// never both a category and an account; warnings come in record order, at
// most one a record, in the reader's two forms; line feeds as CRLF read the
// same. The marks and places bytes are not used; flag 1 decodes the bytes as
// a picked file is decoded, flag 2 reads dates year first, flag 4 takes the
// day-first, decimal-comma pair in place of month-first and decimal point,
// flag 8 puts a "!Type:Bank" header before the text.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/qif_parser.h"

namespace {

struct Reading {
  QList<pv::TransactionInfo> transactions;
  QList<std::pair<int, QString>> warnings;
};

Reading read(const QString& text, pv::QifOptions options) {
  Reading r;
  r.transactions = pv::parseQif(
      text, [&](int record, const QString& warning) { r.warnings.append({record, warning}); }, options);
  return r;
}

void checkReading(const Reading& r, const QString& text) {
  for (const pv::TransactionInfo& t : r.transactions) {
    pv::fuzz::check(t.date.isValid(), "a transaction without a valid date", text);
    pv::fuzz::check(!t.isTransfer || t.category.isEmpty(), "a transfer with a category", text);
    pv::fuzz::check(t.isTransfer || t.transferAccount.isEmpty(), "an account on a transaction that is no transfer",
                    text);
    pv::fuzz::check(t.fitId.isEmpty(), "a QIF transaction with a bank id", text);
    for (const pv::SplitItemInfo& s : t.splits) {
      pv::fuzz::check(s.category.isEmpty() || s.transferAccount.isEmpty(), "a split with a category and an account",
                      text);
    }
  }
  const qsizetype records = text.count(u'^') + 1;
  pv::fuzz::check(r.transactions.size() + r.warnings.size() <= records, "more results than records", text);
  int last = 0;
  for (const auto& [record, warning] : r.warnings) {
    pv::fuzz::check(record > last && record <= records, "a warning out of record order", warning);
    last = record;
    const bool known = (warning.startsWith(u"unparseable date \"") || warning.startsWith(u"unparseable amount \"")) &&
                       warning.endsWith(u'"');
    pv::fuzz::check(known, "a warning of another form", warning);
  }
}

void drainSamples(const pv::StatementSamples& samples, const QString& text) {
  qsizetype n = 0;
  while (std::optional<QString> sample = samples()) {
    pv::fuzz::check(!sample->isEmpty(), "an empty sample", text);
    pv::fuzz::check(++n <= text.count(u'\n') + 1, "more samples than lines", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    QString text = in.flag(1) ? pv::decodeLegacyText(in.bytes) : in.text;
    if (in.flag(8)) text.prepend(QStringLiteral("!Type:Bank\n"));
    pv::QifOptions options;
    if (in.flag(4)) options = {pv::QifDateFormat::dayMonthYear, pv::QifDecimalSeparator::comma};
    if (in.flag(2)) options.dateFormat = pv::QifDateFormat::yearMonthDay;

    const Reading reading = read(text, options);
    checkReading(reading, text);

    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    const Reading again = read(crlf, options);
    pv::fuzz::check(again.transactions == reading.transactions && again.warnings == reading.warnings,
                    "CRLF lines read otherwise", text);

    drainSamples(pv::qifDateSamples(text), text);
    drainSamples(pv::qifAmountSamples(text), text);
    (void)pv::detectDateFormat(pv::qifDateSamples(text));
    (void)pv::detectDecimalSeparator(pv::qifAmountSamples(text));
  });
  return 0;
}
