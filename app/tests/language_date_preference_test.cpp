#include <gtest/gtest.h>

#include <QLocale>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/language_preference.h"
#include "app/tests/event_loop.h"
#include "app/tests/preference_fixture.h"

namespace pv {
namespace {

using testsupport::PreferenceFolder;
using testsupport::spinUntil;

TEST(LanguagePreferenceFile, ReadsOnlyAKnownStoredCode) {
  const struct {
    const char* content;  // null: no file
    std::optional<LanguageChoice> loaded;
  } cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[\"en\"]", std::nullopt},
      {"{\"language\":7}", std::nullopt},
      {"{\"language\":\"EN\"}", std::nullopt},
      {"{\"other\":\"en\"}", std::nullopt},
      {"{\"language\":\"it\"}", LanguageChoice::italian},
      {"{\"language\":\"auto\"}", LanguageChoice::automatic},
  };
  for (const auto& c : cases) {
    PreferenceFolder folder;
    if (c.content != nullptr) folder.put(kLanguageFile, c.content);
    const LanguagePreferenceStore store = languagePreferenceStore(folder.path(), std::make_shared<AtomicFileWriter>());
    EXPECT_EQ(store.load().result(), c.loaded) << (c.content ? c.content : "no file");
    EXPECT_EQ(loadLaunchLanguage(store).result(), c.loaded.value_or(LanguageChoice::automatic));
  }
}

TEST(LanguagePreference, ChoosingEnglishStoresItAndAsksForEnglish) {
  PreferenceFolder folder;
  auto container = folder.container();
  EXPECT_EQ(container->read(appLocaleProvider), std::nullopt);
  auto& controller = container->controller(languageControllerProvider);
  controller.set(LanguageChoice::english);
  controller.lastWrite().waitForFinished();
  EXPECT_EQ(folder.content(kLanguageFile), QByteArray("{\"language\":\"en\"}"));
  ASSERT_TRUE(container->read(appLocaleProvider).has_value());
  EXPECT_EQ(container->read(appLocaleProvider)->name(), QStringLiteral("en"));

  controller.set(LanguageChoice::italian);  // not offered: the system decides
  controller.lastWrite().waitForFinished();
  EXPECT_EQ(folder.content(kLanguageFile), QByteArray("{\"language\":\"it\"}"));
  EXPECT_EQ(container->read(appLocaleProvider), std::nullopt);
}

TEST(LanguagePreference, AnUnseededControllerTakesTheStoredChoiceUnlessTheUserChoseFirst) {
  PreferenceFolder folder;
  folder.put(kLanguageFile, "{\"language\":\"en\"}");
  auto loaded = folder.container();
  EXPECT_EQ(loaded->read(languageControllerProvider), LanguageChoice::automatic);
  EXPECT_TRUE(spinUntil([&] { return loaded->read(languageControllerProvider) == LanguageChoice::english; }));

  auto chosen = folder.container();
  EXPECT_EQ(chosen->read(languageControllerProvider), LanguageChoice::automatic);
  chosen->controller(languageControllerProvider).set(LanguageChoice::spanish);
  testsupport::settle();
  EXPECT_EQ(chosen->read(languageControllerProvider), LanguageChoice::spanish);

  // A seed is the state and the file is not read.
  auto seeded = folder.container({Override::of(languageControllerProvider,
                                               seededLanguageController(LanguageChoice::italian))});
  testsupport::settle();
  EXPECT_EQ(seeded->read(languageControllerProvider), LanguageChoice::italian);
}

TEST(LanguagePreference, NamesAndLocales) {
  EXPECT_EQ(toString(LanguageChoice::english), QStringLiteral("LanguageChoice.english"));
  EXPECT_EQ(displayName(LanguageChoice::spanish), QStringLiteral("Espa\u00f1ol"));
  EXPECT_EQ(displayName(LanguageChoice::automatic), std::nullopt);
  const std::vector<Locale> hebrew{{QStringLiteral("he"), {}}};
  EXPECT_EQ(resolveAppLocale(LanguageChoice::english, hebrew), std::nullopt);
  EXPECT_EQ((Locale{QStringLiteral("iw"), {}}).languageCode(), QStringLiteral("he"));

  const QLocale before;
  EXPECT_EQ(syncIntlDefaultLocale({QStringLiteral("en"), QStringLiteral("GB")}), QStringLiteral("en_US"));
  EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
  EXPECT_EQ(syncIntlDefaultLocale({QStringLiteral("it"), QStringLiteral("CH")}), QStringLiteral("it_CH"));
  EXPECT_EQ(syncIntlDefaultLocale({QStringLiteral("es"), {}}), QStringLiteral("es"));
  QLocale::setDefault(before);
}

TEST(DateOrderForRegion, FollowsTheCountry) {
  const struct {
    std::optional<Locale> region;
    DateOrder order;
  } cases[] = {
      {Locale{QStringLiteral("en"), QStringLiteral("US")}, DateOrder::monthFirst},
      {Locale{QStringLiteral("de"), QStringLiteral("DE")}, DateOrder::dayFirst},
      {Locale{QStringLiteral("de"), QStringLiteral("dd")}, DateOrder::dayFirst},
      {Locale{QStringLiteral("ja"), QStringLiteral("JP")}, DateOrder::yearFirst},
      {Locale{QStringLiteral("sv"), QStringLiteral("SE")}, DateOrder::yearFirst},
      {Locale{QStringLiteral("en"), QStringLiteral("ca")}, DateOrder::yearFirst},
      {Locale{QStringLiteral("lt"), QStringLiteral("LT")}, DateOrder::yearFirst},
      {Locale{QStringLiteral("en"), QStringLiteral("PH")}, DateOrder::monthFirst},
      {Locale{QStringLiteral("en"), {}}, DateOrder::monthFirst},
      {std::nullopt, DateOrder::monthFirst},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateOrderForRegion(c.region), c.order) << (c.region ? c.region->name() : QStringLiteral("none")).toStdString();
  }
}

TEST(LoftdeskDateFormat, WritesEachForm) {
  const QDate march5(2024, 3, 5);
  const LoftdeskDateFormat day(DateOrder::dayFirst);
  const LoftdeskDateFormat month(DateOrder::monthFirst);
  const LoftdeskDateFormat year(DateOrder::yearFirst);
  EXPECT_EQ(day.shortDate(march5), QStringLiteral("05/03/2024"));
  EXPECT_EQ(month.shortDate(march5), QStringLiteral("03/05/2024"));
  EXPECT_EQ(year.shortDate(march5), QStringLiteral("2024-03-05"));
  EXPECT_EQ(day.named(march5), QStringLiteral("5 Mar 2024"));
  EXPECT_EQ(month.named(march5), QStringLiteral("Mar 5, 2024"));
  EXPECT_EQ(year.named(march5), QStringLiteral("2024 Mar 5"));
  EXPECT_EQ(day.monthDay(march5), QStringLiteral("05/03"));
  EXPECT_EQ(month.monthDay(march5), QStringLiteral("03/05"));
  EXPECT_EQ(year.monthDay(march5), QStringLiteral("03-05"));
  EXPECT_EQ(LoftdeskDateFormat::iso(QDate(987, 12, 1)), QStringLiteral("0987-12-01"));
  EXPECT_EQ(day.shortDate(QDate(987, 3, 5)), QStringLiteral("05/03/0987"));
  EXPECT_EQ(day.toString(), QStringLiteral("LoftdeskDateFormat(DateOrder.dayFirst)"));
  EXPECT_EQ(toString(DateFormatChoice::yearMonthDay), QStringLiteral("DateFormatChoice.yearMonthDay"));
}

TEST(LoftdeskDateFormat, ReadsOnlyRealDatesInItsOwnOrder) {
  const struct {
    DateOrder order;
    std::optional<QString> text;
    std::optional<QDate> read;
  } cases[] = {
      {DateOrder::yearFirst, QStringLiteral("  2024-03-05 "), QDate(2024, 3, 5)},
      {DateOrder::yearFirst, QStringLiteral("2024-02-30"), std::nullopt},
      {DateOrder::yearFirst, QStringLiteral("05/03/2024"), std::nullopt},
      {DateOrder::dayFirst, QStringLiteral("05/03/2024"), QDate(2024, 3, 5)},
      {DateOrder::monthFirst, QStringLiteral("05/03/2024"), QDate(2024, 5, 3)},
      {DateOrder::monthFirst, QStringLiteral("02/29/2023"), std::nullopt},
      {DateOrder::dayFirst, QStringLiteral("05/03/0987"), std::nullopt},
      {DateOrder::dayFirst, QStringLiteral("05/03/1000"), QDate(1000, 3, 5)},
      {DateOrder::dayFirst, QStringLiteral("05/03/2024x"), std::nullopt},
      {DateOrder::dayFirst, QStringLiteral("05-03-2024"), std::nullopt},
      {DateOrder::dayFirst, QStringLiteral(""), std::nullopt},
      {DateOrder::dayFirst, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoftdeskDateFormat(c.order).tryParse(c.text), c.read) << c.text.value_or("none").toStdString();
  }
}

TEST(DateFormatPreference, FileChoiceAndRegionGiveTheFormatter) {
  PreferenceFolder folder;
  folder.put(kDateFormatFile, "{\"dateFormat\":\"YMD\"}");
  const DateFormatPreferenceStore store = dateFormatPreferenceStore(folder.path(), std::make_shared<AtomicFileWriter>());
  EXPECT_EQ(loadLaunchDateFormat(store).result(), DateFormatChoice::automatic);
  folder.put(kDateFormatFile, "{\"dateFormat\":\"ymd\"}");
  EXPECT_EQ(loadLaunchDateFormat(store).result(), DateFormatChoice::yearMonthDay);

  auto container = folder.container(
      {Override::of(dateFormatControllerProvider, seededDateFormatController(DateFormatChoice::automatic)),
       Override::of(regionLocaleProvider, fixedRegionLocale(Locale{QStringLiteral("de"), QStringLiteral("DE")}))});
  EXPECT_EQ(container->read(loftdeskDateFormatProvider), LoftdeskDateFormat(DateOrder::dayFirst));
  std::vector<DateOrder> heard;
  StateSubscription listening =
      container->listen(dateOrderProvider, [&](const DateOrder*, const DateOrder& next) { heard.push_back(next); });
  auto& controller = container->controller(dateFormatControllerProvider);
  controller.set(DateFormatChoice::monthDayYear);
  EXPECT_EQ(heard, std::vector<DateOrder>{DateOrder::monthFirst});
  EXPECT_EQ(container->read(loftdeskDateFormatProvider).shortDate(QDate(2024, 3, 5)), QStringLiteral("03/05/2024"));
  controller.lastWrite().waitForFinished();
  EXPECT_EQ(folder.content(kDateFormatFile), QByteArray("{\"dateFormat\":\"mdy\"}"));

  auto noRegion = folder.container(
      {Override::of(dateFormatControllerProvider, seededDateFormatController(DateFormatChoice::automatic)),
       Override::of(regionLocaleProvider, fixedRegionLocale(std::nullopt))});
  EXPECT_EQ(noRegion->read(dateOrderProvider), DateOrder::monthFirst);
}

}  // namespace
}  // namespace pv
