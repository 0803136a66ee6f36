#include "mileage/model/mileage_format.h"

#include "core/money.h"
#include "core/rational.h"

namespace pv::mileage {

namespace {

QString plain(const Decimal& value, const NumberMarks& marks) { return withDecimalMark(value.toString(), marks); }

}  // namespace

const Decimal& metersPerMile() {
  static const Decimal value = Decimal::fromUnscaled(1609344, 3);
  return value;
}

Decimal milesToMeters(const Decimal& miles) { return miles * metersPerMile(); }

Decimal metersToMiles(const Decimal& meters) { return (meters / metersPerMile()).toDecimal(2); }

QString formatMiles(const Decimal& meters, const NumberMarks& marks) {
  return plain(metersToMiles(meters), marks) + QStringLiteral(" mi");
}

std::optional<QString> odometerLabel(const std::optional<Decimal>& end, const NumberMarks& marks,
                                     const std::optional<Decimal>& start) {
  const QString prefix = QStringLiteral("Odometer ");
  if (!start.has_value() && !end.has_value()) return std::nullopt;
  if (!start.has_value()) return prefix + plain(*end, marks);
  if (!end.has_value()) return prefix + plain(*start, marks);
  const Decimal difference = *end - *start;
  const QString sign = difference.isNegative() ? QString() : QStringLiteral("+");
  return prefix + plain(*start, marks) + QStringLiteral(" → ") + plain(*end, marks) + QStringLiteral(" (") + sign +
         plain(difference, marks) + u')';
}

QString formatClockTime(const QDateTime& moment) {
  if (!moment.isValid()) return {};
  const QTime time = moment.toLocalTime().time();
  const int hour = time.hour();
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  return QString::number(shown) + u':' + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) +
         (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString tripTimeLabel(const QDateTime& start, const QDateTime& end) {
  const QString from = formatClockTime(start);
  const QString to = formatClockTime(end);
  if (from == to || to.isEmpty()) return from;
  if (from.isEmpty()) return to;
  return from + QStringLiteral(" – ") + to;
}

}  // namespace pv::mileage
