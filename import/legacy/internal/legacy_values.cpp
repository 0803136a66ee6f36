#include "import/legacy/internal/legacy_values.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/calendar_day.h"
#include "core/whole_number.h"
#include "import/legacy/legacy_format_error.h"

namespace pv::legacy {

namespace {

const OrderedJson& nullValue() {
  static const OrderedJson null;
  return null;
}

[[noreturn]] void noWholePart() { throw LegacyFormatError("A whole number in the export is out of range."); }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// [+-]? digits ("." digits)? ([eE] [+-]? digits)?: stricter than
// Decimal::parse, which also takes ".5" and "5.".
bool inAmountNotation(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  const auto digits = [&] {
    const qsizetype start = i;
    while (i < n && isAsciiDigit(text[i])) ++i;
    return i > start;
  };
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  if (!digits()) return false;
  if (i < n && text[i] == u'.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

std::optional<Decimal> amountOfText(const QString& trimmed) {
  if (!inAmountNotation(trimmed)) return std::nullopt;
  // Absent also past Decimal's own bounds (thousands of digits).
  return Decimal::parse(QStringView(trimmed));
}

QString shortestText(double value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (std::isfinite(value) && text.find_first_of(".e") == std::string_view::npos) out += QLatin1String(".0");
  return out;
}

QDate epochDay() { return QDate(1970, 1, 1); }

}  // namespace

const OrderedJson& field(const OrderedJson& object, std::string_view key) {
  if (!object.is_object()) return nullValue();
  const auto found = object.find(std::string(key));
  return found == object.end() ? nullValue() : *found;
}

QString str(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::null:
      return {};
    case OrderedJson::value_t::string:
      return QString::fromStdString(value.get_ref<const std::string&>());
    case OrderedJson::value_t::boolean:
      return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case OrderedJson::value_t::number_integer:
      return QString::number(value.get<qint64>());
    case OrderedJson::value_t::number_unsigned:
      return QString::number(value.get<quint64>());
    case OrderedJson::value_t::number_float:
      return shortestText(value.get<double>());
    default:
      return QString::fromStdString(dumpJson(value, -1, JsonBadUtf8::Replace));
  }
}

std::optional<qint64> intN(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::null:
      return std::nullopt;
    case OrderedJson::value_t::number_integer:
      return value.get<qint64>();
    case OrderedJson::value_t::number_unsigned: {
      const auto n = value.get<quint64>();
      if (n > static_cast<quint64>(std::numeric_limits<qint64>::max())) noWholePart();
      return static_cast<qint64>(n);
    }
    case OrderedJson::value_t::number_float: {
      // 2^63 is exact as a double; a whole part outside [-2^63, 2^63) has no
      // 64-bit form, and casting it would be undefined.
      const double whole = std::trunc(value.get<double>());
      constexpr double kLimit = 9223372036854775808.0;
      if (!(whole >= -kLimit && whole < kLimit)) noWholePart();
      return static_cast<qint64>(whole);
    }
    default:
      return strictWholeNumber(str(value));
  }
}

qint64 intOr(const OrderedJson& value, qint64 fallback) { return intN(value).value_or(fallback); }

std::optional<qint64> refId(const OrderedJson& value) {
  const std::optional<qint64> id = intN(value);
  if (id == 0) return std::nullopt;
  return id;
}

std::optional<Decimal> moneyN(const OrderedJson& value) {
  if (value.is_null()) return std::nullopt;
  return amountOfText(str(value).trimmed());
}

Decimal money(const OrderedJson& value) { return moneyN(value).value_or(Decimal()); }

bool flag(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::boolean:
      return value.get<bool>();
    case OrderedJson::value_t::number_integer:
      return value.get<qint64>() == 1;
    case OrderedJson::value_t::number_unsigned:
      return value.get<quint64>() == 1;
    case OrderedJson::value_t::number_float:
      return value.get<double>() == 1.0;
    case OrderedJson::value_t::string: {
      const QString text = str(value).trimmed().toLower();
      return text == u"true" || text == u"1";
    }
    default:
      return false;
  }
}

QDate date(const OrderedJson& value) {
  const QString text = str(value);
  const QList<QStringView> parts = QStringView(text).left(10).split(u'-');
  if (parts.size() != 3) return epochDay();
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::optional<qint64> n = strictWholeNumber(parts[i]);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return epochDay();
    numbers[i] = static_cast<int>(*n);
  }
  const qint64 stored = storedSecondsOfCalendarDay(numbers[0], numbers[1], numbers[2]);
  const QDate day = QDateTime::fromSecsSinceEpoch(stored, Qt::UTC).date();
  return day.isValid() ? day : epochDay();
}

std::optional<QDate> dateN(const OrderedJson& value) {
  if (value.is_null() || str(value).isEmpty()) return std::nullopt;
  return date(value);
}

std::optional<QString> uid(const OrderedJson& value) {
  if (value.is_null()) return std::nullopt;
  return str(value);
}

std::vector<const OrderedJson*> objList(const OrderedJson& value) {
  std::vector<const OrderedJson*> objects;
  if (!value.is_array()) return objects;
  for (const OrderedJson& element : value) {
    if (element.is_object()) objects.push_back(&element);
  }
  return objects;
}

std::vector<qint64> tagIds(const OrderedJson& value) {
  std::vector<qint64> ids;
  for (const OrderedJson* tag : objList(value)) {
    if (const std::optional<qint64> id = intN(field(*tag, "TagID"))) ids.push_back(*id);
  }
  return ids;
}

}  // namespace pv::legacy
