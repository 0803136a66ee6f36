#include "core/date_format.h"

#include <QRegularExpression>

#include <array>

namespace pv {
namespace {

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString two(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
QString year(int value) { return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0')); }
QString monthName(const QDate& date) { return QString::fromLatin1(kMonths[static_cast<std::size_t>(date.month() - 1)]); }

}  // namespace

QString toString(DateOrder order) {
  static constexpr std::array<const char*, 3> kNames{"dayFirst", "monthFirst", "yearFirst"};
  return QStringLiteral("DateOrder.") + QString::fromLatin1(kNames[static_cast<std::size_t>(order)]);
}

QString LoftdeskDateFormat::shortDate(const QDate& date) const {
  switch (order_) {
    case DateOrder::dayFirst: return two(date.day()) + u'/' + two(date.month()) + u'/' + year(date.year());
    case DateOrder::monthFirst: return two(date.month()) + u'/' + two(date.day()) + u'/' + year(date.year());
    case DateOrder::yearFirst: break;
  }
  return iso(date);
}

QString LoftdeskDateFormat::named(const QDate& date) const {
  const QString day = QString::number(date.day());
  const QString y = QString::number(date.year());
  switch (order_) {
    case DateOrder::dayFirst: return day + u' ' + monthName(date) + u' ' + y;
    case DateOrder::monthFirst: return monthName(date) + u' ' + day + QStringLiteral(", ") + y;
    case DateOrder::yearFirst: break;
  }
  return y + u' ' + monthName(date) + u' ' + day;
}

QString LoftdeskDateFormat::monthDay(const QDate& date) const {
  switch (order_) {
    case DateOrder::dayFirst: return two(date.day()) + u'/' + two(date.month());
    case DateOrder::monthFirst: return two(date.month()) + u'/' + two(date.day());
    case DateOrder::yearFirst: break;
  }
  return two(date.month()) + u'-' + two(date.day());
}

QString LoftdeskDateFormat::iso(const QDate& date) {
  return year(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day());
}

std::optional<QDate> LoftdeskDateFormat::tryParse(const std::optional<QString>& text) const {
  if (!text.has_value()) return std::nullopt;
  // The fields of the pattern in order; ASCII digits only.
  static const QRegularExpression dayFirst(QStringLiteral("\\A([0-9]{1,2})/([0-9]{1,2})/([0-9]{1,4})\\z"));
  static const QRegularExpression yearFirst(QStringLiteral("\\A([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2})\\z"));
  const QString trimmed = text->trimmed();
  const QRegularExpressionMatch match = (order_ == DateOrder::yearFirst ? yearFirst : dayFirst).match(trimmed);
  if (!match.hasMatch()) return std::nullopt;
  const int first = match.captured(1).toInt();
  const int second = match.captured(2).toInt();
  const int third = match.captured(3).toInt();
  int y = third;
  int m = second;
  int d = first;
  if (order_ == DateOrder::monthFirst) std::swap(m, d);
  if (order_ == DateOrder::yearFirst) {
    y = first;
    m = second;
    d = third;
  }
  if (y <= 999 || !QDate::isValid(y, m, d)) return std::nullopt;
  return QDate(y, m, d);
}

QString LoftdeskDateFormat::toString() const {
  return QStringLiteral("LoftdeskDateFormat(") + pv::toString(order_) + u')';
}

}  // namespace pv
