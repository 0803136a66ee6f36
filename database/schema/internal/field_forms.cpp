#include "database/schema/internal/field_forms.h"

#include <array>
#include <charconv>
#include <cmath>

namespace pv {

QString realText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Plain digits for ordinary magnitudes, an exponent only outside them.
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
  std::array<char, 400> buffer{};
  const auto result = plain ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
  if (plain && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString momentText(const QDateTime& moment) {
  if (!moment.isValid()) return QStringLiteral("invalid");
  QString text = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (moment.timeSpec() == Qt::UTC) text += QLatin1Char('Z');
  return text;
}

QString storedMomentText(StoredMoment moment) {
  return momentText(QDateTime::fromSecsSinceEpoch(moment.seconds(), Qt::UTC));
}

QString dayFieldText(QDate day) {
  if (!day.isValid()) return QStringLiteral("invalid");
  return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000");
}

QString blobText(const QByteArray& bytes) {
  QString text = QStringLiteral("[");
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += QStringLiteral(", ");
    text += QString::number(static_cast<unsigned char>(bytes[i]));
  }
  return text + QLatin1Char(']');
}

}  // namespace pv
