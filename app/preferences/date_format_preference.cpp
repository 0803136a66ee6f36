#include "app/preferences/date_format_preference.h"

#include <QRegularExpression>

#include <array>

namespace pv {
namespace {

struct ChoiceRow {
  DateFormatChoice choice;
  const char* code;
  const char* name;
};

constexpr std::array<ChoiceRow, 4> kChoices{{
    {DateFormatChoice::automatic, "auto", "automatic"},
    {DateFormatChoice::dayMonthYear, "dmy", "dayMonthYear"},
    {DateFormatChoice::monthDayYear, "mdy", "monthDayYear"},
    {DateFormatChoice::yearMonthDay, "ymd", "yearMonthDay"},
}};

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool listed(const QString& code, std::initializer_list<const char*> codes) {
  for (const char* one : codes) {
    if (code == QLatin1String(one)) return true;
  }
  return false;
}

QString two(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
QString year(int value) { return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0')); }
QString monthName(const QDate& date) { return QString::fromLatin1(kMonths[static_cast<std::size_t>(date.month() - 1)]); }

}  // namespace

QString storedCode(DateFormatChoice choice) {
  return QString::fromLatin1(kChoices[static_cast<std::size_t>(choice)].code);
}

std::optional<DateFormatChoice> decodeDateFormatChoice(const QString& code) {
  for (const ChoiceRow& row : kChoices) {
    if (code == QLatin1String(row.code)) return row.choice;
  }
  return std::nullopt;
}

QString toString(DateFormatChoice choice) {
  return QStringLiteral("DateFormatChoice.") + QString::fromLatin1(kChoices[static_cast<std::size_t>(choice)].name);
}

QString toString(DateOrder order) {
  static constexpr std::array<const char*, 3> kNames{"dayFirst", "monthFirst", "yearFirst"};
  return QStringLiteral("DateOrder.") + QString::fromLatin1(kNames[static_cast<std::size_t>(order)]);
}

DateOrder dateOrderForRegion(const std::optional<Locale>& region) {
  const QString code = region.has_value() ? region->countryCode() : QString();
  if (code.isEmpty()) return DateOrder::monthFirst;
  if (listed(code, {"AS", "BI", "GU", "MH", "MP", "PA", "PH", "PR", "UM", "US", "VI"})) return DateOrder::monthFirst;
  if (listed(code, {"AF", "AX", "BT", "CA", "CN", "GL", "IR", "JP", "KP", "KR", "LK", "LT", "MN", "NP", "PY", "SE",
                    "TW", "ZA"})) {
    return DateOrder::yearFirst;
  }
  return DateOrder::dayFirst;
}

DateOrder dateOrderOf(DateFormatChoice choice, const std::optional<Locale>& region) {
  switch (choice) {
    case DateFormatChoice::dayMonthYear: return DateOrder::dayFirst;
    case DateFormatChoice::monthDayYear: return DateOrder::monthFirst;
    case DateFormatChoice::yearMonthDay: return DateOrder::yearFirst;
    case DateFormatChoice::automatic: break;
  }
  return dateOrderForRegion(region);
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

DateFormatPreferenceStore dateFormatPreferenceStore(const QString& folder, std::shared_ptr<AtomicFileWriter> writer) {
  return {PreferenceFile(folder, QString::fromLatin1(kDateFormatFile), QString::fromLatin1(kDateFormatMember),
                         std::move(writer)),
          &decodeDateFormatChoice, &storedCode};
}

QFuture<DateFormatChoice> loadLaunchDateFormat(const DateFormatPreferenceStore& store) {
  return loadLaunchChoice(store, DateFormatChoice::automatic);
}

const ComputedProvider<std::shared_ptr<const DateFormatPreferenceStore>> dateFormatPreferenceStoreProvider(
    QStringLiteral("dateFormatPreferenceStoreProvider"), [](Ref& ref) {
      return std::make_shared<const DateFormatPreferenceStore>(
          dateFormatPreferenceStore(ref.watch(preferenceFolderProvider), ref.watch(atomicFileWriterProvider)));
    });

ControllerProvider<DateFormatController> seededDateFormatController(DateFormatChoice seed) {
  return {QStringLiteral("dateFormatControllerProvider"),
          [seed] { return std::make_unique<DateFormatController>(dateFormatPreferenceStoreProvider, seed); }};
}

const ControllerProvider<DateFormatController> dateFormatControllerProvider(
    QStringLiteral("dateFormatControllerProvider"),
    [] { return std::make_unique<DateFormatController>(dateFormatPreferenceStoreProvider, std::nullopt); });

const ComputedProvider<std::optional<Locale>> regionLocaleProvider(QStringLiteral("regionLocaleProvider"),
                                                                   [](Ref&) { return regionFromPlatformDispatcher(); });

ComputedProvider<std::optional<Locale>> fixedRegionLocale(std::optional<Locale> region) {
  return {QStringLiteral("regionLocaleProvider"), [region](Ref&) { return region; }};
}

const ComputedProvider<DateOrder> dateOrderProvider(QStringLiteral("dateOrderProvider"), [](Ref& ref) {
  const DateFormatChoice choice = ref.watch(dateFormatControllerProvider);
  if (choice != DateFormatChoice::automatic) return dateOrderOf(choice, std::nullopt);
  return dateOrderForRegion(ref.watch(regionLocaleProvider));
});

const ComputedProvider<LoftdeskDateFormat> loftdeskDateFormatProvider(
    QStringLiteral("loftdeskDateFormatProvider"),
    [](Ref& ref) { return LoftdeskDateFormat(ref.watch(dateOrderProvider)); });

}  // namespace pv
