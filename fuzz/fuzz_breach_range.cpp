// The breach range service's answer: any bytes as the body of a range
// answer. The reader never throws; it finds the suffix only where a line,
// trimmed, holds exactly that suffix (in either case) before its first
// colon and a whole number above 0 after it, which a plain scan checks
// again here; the answer with a listed line added is always found, and one
// with its lines' counts set to 0 never. The whole input is the text;
// fuzz_support.h's header bytes are not used.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <cstdint>

#include "cloud/auth/password_breach_check.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const QString kSuffix = QStringLiteral("1E4C9B93F3F0682250B6CF8331B7EE68FD8");

bool listedByScan(const QByteArray& body) {
  for (const QByteArray& raw : body.split('\n')) {
    const QByteArray line = raw.trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || QString::fromLatin1(line.left(colon)).compare(kSuffix, Qt::CaseInsensitive) != 0) continue;
    if (line.left(colon).size() != kSuffix.size()) continue;
    bool whole = false;
    if (line.mid(colon + 1).trimmed().toLongLong(&whole) > 0 && whole) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const bool listed = pv::rangeAnswerListsSuffix(bytes, kSuffix);
    check(listed == listedByScan(bytes), "a verdict the plain scan does not give", shown);
    check(pv::rangeAnswerListsSuffix(bytes + "\n" + kSuffix.toLatin1() + ":1\n", kSuffix),
          "a listed line not found", shown);
    // Every count put to 0: nothing is listed.
    QByteArrayList zeroed;
    for (const QByteArray& line : bytes.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      zeroed.push_back(colon < 0 ? line : line.left(colon + 1) + "0");
    }
    check(!pv::rangeAnswerListsSuffix(zeroed.join('\n'), kSuffix), "a padding line counted", shown);
  });
  return 0;
}
