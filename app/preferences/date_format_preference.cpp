#include "app/preferences/date_format_preference.h"
#include "app/state/state_container.h"

#include <array>

namespace pv {
namespace {

struct DateFormatRow {
  DateFormatChoice choice;
  const char* code;
  const char* name;
};

constexpr std::array<DateFormatRow, 4> kDateFormats{{
    {DateFormatChoice::automatic, "auto", "automatic"},
    {DateFormatChoice::dayMonthYear, "dmy", "dayMonthYear"},
    {DateFormatChoice::monthDayYear, "mdy", "monthDayYear"},
    {DateFormatChoice::yearMonthDay, "ymd", "yearMonthDay"},
}};

bool listedIn(const QString& code, std::initializer_list<const char*> codes) {
  for (const char* one : codes) {
    if (code == QLatin1String(one)) return true;
  }
  return false;
}

}  // namespace

QString storedCode(DateFormatChoice choice) {
  return QString::fromLatin1(kDateFormats[static_cast<std::size_t>(choice)].code);
}

std::optional<DateFormatChoice> decodeDateFormatChoice(const QString& code) {
  for (const DateFormatRow& row : kDateFormats) {
    if (code == QLatin1String(row.code)) return row.choice;
  }
  return std::nullopt;
}

QString toString(DateFormatChoice choice) {
  return QStringLiteral("DateFormatChoice.") + QString::fromLatin1(kDateFormats[static_cast<std::size_t>(choice)].name);
}

DateOrder dateOrderForRegion(const std::optional<Locale>& region) {
  const QString code = region.has_value() ? region->countryCode() : QString();
  if (code.isEmpty()) return DateOrder::monthFirst;
  if (listedIn(code, {"AS", "BI", "GU", "MH", "MP", "PA", "PH", "PR", "UM", "US", "VI"})) return DateOrder::monthFirst;
  if (listedIn(code, {"AF", "AX", "BT", "CA", "CN", "GL", "IR", "JP", "KP", "KR", "LK", "LT", "MN", "NP", "PY", "SE",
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
