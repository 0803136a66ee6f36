#include "documents/local_time_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace pv {

QString localTimeText(const QDateTime& moment) {
  return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseLocalTimeText(QStringView text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
  const QRegularExpressionMatch match = pattern.match(text.toString());
  if (!match.hasMatch()) return std::nullopt;
  const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  if (!date.isValid()) return std::nullopt;
  int milliseconds = 0;
  if (const QStringView fraction = match.capturedView(7); !fraction.isEmpty()) {
    // The first three digits, padded: ".5" is 500 ms, ".123456" is 123 ms.
    milliseconds = (fraction.left(3).toString() + QStringLiteral("00")).left(3).toInt();
  }
  const QTime time(number(4), number(5), number(6), milliseconds);
  if (!time.isValid()) return std::nullopt;
  if (match.capturedView(8).isEmpty()) {
    QDateTime local(date, time);
    if (!local.isValid()) return std::nullopt;
    return local;
  }
  int offsetSeconds = 0;
  if (match.capturedView(8) != u"Z") {
    if (number(10) > 23 || number(11) > 59) return std::nullopt;
    offsetSeconds = (number(10) * 60 + number(11)) * 60;
    if (match.capturedView(9) == u"-") offsetSeconds = -offsetSeconds;
  }
  const QDateTime zoned(date, time, QTimeZone(offsetSeconds));
  if (!zoned.isValid()) return std::nullopt;
  return zoned.toLocalTime();
}

}  // namespace pv
