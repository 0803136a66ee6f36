#include <gtest/gtest.h>

#include <QPromise>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/preferences/number_format_preference.h"
#include "app/tests/event_loop.h"
#include "app/tests/preference_fixture.h"

namespace pv {
namespace {

using testsupport::PreferenceFolder;
using testsupport::spinUntil;

const QString kNbsp = QString(QChar(0x00A0));

TEST(NumberFormatForRegion, LanguageAndRegionBeforeRegion) {
  const struct {
    std::optional<Locale> region;
    NumberFormatChoice choice;
  } cases[] = {
      {Locale{QStringLiteral("de"), QStringLiteral("DE")}, NumberFormatChoice::pointComma},
      {Locale{QStringLiteral("fr"), QStringLiteral("FR")}, NumberFormatChoice::spaceComma},
      {Locale{QStringLiteral("fr"), QStringLiteral("CA")}, NumberFormatChoice::spaceComma},
      {Locale{QStringLiteral("en"), QStringLiteral("CA")}, NumberFormatChoice::commaPoint},
      {Locale{QStringLiteral("es"), QStringLiteral("BR")}, NumberFormatChoice::commaPoint},
      {Locale{QStringLiteral("pt"), QStringLiteral("BR")}, NumberFormatChoice::pointComma},
      {Locale{QStringLiteral("de"), QStringLiteral("CH")}, NumberFormatChoice::apostrophePoint},
      {Locale{QStringLiteral("pt"), QStringLiteral("CH")}, NumberFormatChoice::spaceComma},
      {Locale{QStringLiteral("en"), QStringLiteral("US")}, NumberFormatChoice::commaPoint},
      {Locale{QStringLiteral("de"), QStringLiteral("DD")}, NumberFormatChoice::pointComma},
      {Locale{QStringLiteral("hy"), QStringLiteral("am")}, NumberFormatChoice::spaceComma},
      {Locale{QStringLiteral("GSW"), QStringLiteral("fr")}, NumberFormatChoice::apostrophePoint},
      {Locale{QStringLiteral("en"), QStringLiteral("ZR")}, NumberFormatChoice::spaceComma},
      {Locale{QStringLiteral("en"), {}}, NumberFormatChoice::commaPoint},
      {std::nullopt, NumberFormatChoice::commaPoint},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberFormatForRegion(c.region), c.choice)
        << (c.region ? c.region->name() : QStringLiteral("none")).toStdString();
  }
  EXPECT_EQ(sample(numberMarksForRegion(Locale{QStringLiteral("de"), QStringLiteral("DE")})),
            QStringLiteral("1.234,56"));
}

TEST(NumberMarksForms, SamplesCodesAndText) {
  const struct {
    NumberFormatChoice choice;
    const char* code;
    QString sample;
  } cases[] = {
      {NumberFormatChoice::commaPoint, "cp", QStringLiteral("1,234.56")},
      {NumberFormatChoice::pointComma, "pc", QStringLiteral("1.234,56")},
      {NumberFormatChoice::spaceComma, "sc", QStringLiteral("1") + kNbsp + QStringLiteral("234,56")},
      {NumberFormatChoice::apostrophePoint, "ap", QStringLiteral("1'234.56")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sample(marksOf(c.choice)), c.sample) << c.code;
    EXPECT_EQ(storedCode(c.choice), QString::fromLatin1(c.code));
    EXPECT_EQ(decodeNumberFormatChoice(QString::fromLatin1(c.code)), c.choice);
  }
  EXPECT_EQ(decodeNumberFormatChoice(QStringLiteral("PC")), std::nullopt);
  EXPECT_EQ(toString(NumberMarks{}), QStringLiteral("NumberMarks(decimal: \".\", group: \",\")"));
}

TEST(NumberFormatNoticeContent, ExamplesOnlyForADecimalComma) {
  EXPECT_EQ(numberFormatNoticeContent(NumberMarks{}), std::nullopt);
  const auto comma = numberFormatNoticeContent({QStringLiteral(","), QStringLiteral(".")});
  ASSERT_TRUE(comma.has_value());
  EXPECT_EQ(comma->oldSample, QStringLiteral("1,234.56"));
  EXPECT_EQ(comma->newSample, QStringLiteral("1.234,56"));
  EXPECT_EQ(comma->commaThousand, QStringLiteral("1,000"));
  EXPECT_EQ(comma->pointThousand, QStringLiteral("1.000"));
  EXPECT_EQ(comma->plainThousand, QStringLiteral("1000"));
  const auto apostrophe = numberFormatNoticeContent({QStringLiteral("."), QStringLiteral("'")});
  ASSERT_TRUE(apostrophe.has_value());
  EXPECT_EQ(apostrophe->newSample, QStringLiteral("1'234.56"));
  EXPECT_EQ(apostrophe->commaThousand, std::nullopt);
  EXPECT_EQ(apostrophe->plainThousand, std::nullopt);
}

TEST(LaunchNumberFormatNotice, DecidesOnceAndKeepsTheDecision) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, QByteArray>> files;
    NumberFormatNoticeState state;
    QByteArray stored;
  } cases[] = {
      {"existing, no number format", {{"last_active_document.json", "{}"}}, NumberFormatNoticeState::pending,
       "{\"state\":\"pending\"}"},
      {"existing document", {{"pennyvane.db", "x"}}, NumberFormatNoticeState::pending, "{\"state\":\"pending\"}"},
      {"existing, number format saved",
       {{"pennyvane.db", "x"}, {kNumberFormatFile, "{\"numberFormat\":\"auto\"}"}},
       NumberFormatNoticeState::done,
       "{\"state\":\"done\"}"},
      {"new installation", {}, NumberFormatNoticeState::done, "{\"state\":\"done\"}"},
      {"decided before", {{"pennyvane.db", "x"}, {kNumberFormatNoticeFile, "{ \"state\": \"done\" }"}},
       NumberFormatNoticeState::done, "{ \"state\": \"done\" }"},
      {"unknown state", {{"pennyvane.db", "x"}, {kNumberFormatNoticeFile, "{\"state\":\"later\"}"}},
       NumberFormatNoticeState::pending, "{\"state\":\"pending\"}"},
  };
  for (const auto& c : cases) {
    PreferenceFolder folder;
    for (const auto& [name, content] : c.files) folder.put(name, content);
    const auto writer = std::make_shared<AtomicFileWriter>();
    const QFuture<NumberFormatNoticeState> decided =
        loadLaunchNumberFormatNotice(folder.path(), numberFormatNoticeStore(folder.path(), writer),
                                     numberFormatPreferenceStore(folder.path(), writer));
    ASSERT_TRUE(spinUntil([&] { return decided.isFinished(); })) << c.what;
    const NumberFormatNoticeState state = decided.result();
    EXPECT_EQ(state, c.state) << c.what;
    EXPECT_EQ(folder.content(kNumberFormatNoticeFile), c.stored) << c.what;
  }
}

class NoticeDue : public ::testing::Test {
 protected:
  std::unique_ptr<StateContainer> make(NumberFormatChoice choice, std::optional<Locale> region, bool regionRead) {
    return folder.container({Override::of(numberFormatControllerProvider, seededNumberFormatController(choice)),
                             Override::of(numberRegionLocaleProvider, fixedNumberRegionLocale(std::move(region))),
                             Override::of(numberRegionReadProvider, fixedNumberRegionRead(regionRead))});
  }
  static AsyncValue<bool> due(StateContainer& container) {
    EXPECT_TRUE(spinUntil([&] { return !container.read(numberFormatNoticeDueProvider).isLoading(); }));
    return container.read(numberFormatNoticeDueProvider);
  }
  static bool dueNow(StateContainer& container) {
    const AsyncValue<bool> value = due(container);
    return value.hasData() && value.value();
  }

  PreferenceFolder folder;
};

const Locale kUnitedStates{QStringLiteral("en"), QStringLiteral("US")};
const Locale kGermany{QStringLiteral("de"), QStringLiteral("DE")};

TEST_F(NoticeDue, ShowsOnlyAPendingNoticeWhoseMarksDiffer) {
  const struct {
    const char* what;
    const char* notice;
    NumberFormatChoice choice;
    std::optional<Locale> region;
    bool regionRead;
    bool due;
    QByteArray after;
  } cases[] = {
      {"region marks differ", "pending", NumberFormatChoice::automatic, kGermany, true, true, "{\"state\":\"pending\"}"},
      {"no readable region", "pending", NumberFormatChoice::automatic, std::nullopt, false, false,
       "{\"state\":\"pending\"}"},
      {"default region marks", "pending", NumberFormatChoice::automatic, kUnitedStates, true, false,
       "{\"state\":\"done\"}"},
      {"chosen marks differ", "pending", NumberFormatChoice::pointComma, std::nullopt, false, true,
       "{\"state\":\"pending\"}"},
      {"chosen default marks", "pending", NumberFormatChoice::commaPoint, std::nullopt, false, false,
       "{\"state\":\"done\"}"},
      {"done", "done", NumberFormatChoice::automatic, kGermany, true, false, "{\"state\":\"done\"}"},
  };
  for (const auto& c : cases) {
    folder.put(kNumberFormatNoticeFile, QByteArray("{\"state\":\"") + c.notice + "\"}");
    auto container = make(c.choice, c.region, c.regionRead);
    EXPECT_EQ(dueNow(*container), c.due) << c.what;
    testsupport::settle();  // a write of done has landed
    EXPECT_EQ(folder.content(kNumberFormatNoticeFile), c.after) << c.what;
  }
}

TEST_F(NoticeDue, NotWhenDismissedOrOnTheWelcomePage) {
  folder.put(kNumberFormatNoticeFile, "{\"state\":\"pending\"}");
  auto container = make(NumberFormatChoice::automatic, kGermany, true);
  EXPECT_TRUE(dueNow(*container));
  container->controller(documentManagerProvider).setSession({nullptr, {}, true});
  EXPECT_FALSE(dueNow(*container));
  container->controller(documentManagerProvider).setSession({});
  EXPECT_TRUE(dueNow(*container));
  container->set(numberFormatNoticeDismissedProvider, true);
  EXPECT_FALSE(dueNow(*container));
}

TEST_F(NoticeDue, WaitsForTheLaunchDocumentToSettle) {
  folder.put(kNumberFormatNoticeFile, "{\"state\":\"pending\"}");
  auto container = make(NumberFormatChoice::automatic, kGermany, true);
  QPromise<void> document;
  document.start();
  container->set(launchDocumentSettledProvider, std::optional<QFuture<void>>(document.future()));
  testsupport::settle();
  EXPECT_TRUE(container->read(numberFormatNoticeDueProvider).isLoading());
  document.finish();
  EXPECT_TRUE(dueNow(*container));
}

TEST_F(NoticeDue, AnUnreadableNoticeFileIsNotDue) {
  folder.put(kNumberFormatNoticeFile, "{\"state\":");
  auto container = make(NumberFormatChoice::pointComma, kGermany, true);
  EXPECT_FALSE(dueNow(*container));
}

TEST(NumberFormatPreference, MarksFollowTheChoiceAndTheStoredChoiceIsWritten) {
  PreferenceFolder folder;
  auto container = folder.container(
      {Override::of(numberFormatControllerProvider, seededNumberFormatController(NumberFormatChoice::automatic)),
       Override::of(numberRegionLocaleProvider, fixedNumberRegionLocale(Locale{QStringLiteral("fr"), QStringLiteral("FR")}))});
  EXPECT_EQ(container->read(readFileMarksProvider), (NumberMarks{QStringLiteral(","), kNbsp}));
  auto& controller = container->controller(numberFormatControllerProvider);
  controller.set(NumberFormatChoice::apostrophePoint);
  EXPECT_EQ(container->read(numberMarksProvider), (NumberMarks{QStringLiteral("."), QStringLiteral("'")}));
  controller.lastWrite().waitForFinished();
  EXPECT_EQ(folder.content(kNumberFormatFile), QByteArray("{\"numberFormat\":\"ap\"}"));
  EXPECT_EQ(loadLaunchNumberFormat(numberFormatPreferenceStore(folder.path(), std::make_shared<AtomicFileWriter>()))
                .result(),
            NumberFormatChoice::apostrophePoint);
}

}  // namespace
}  // namespace pv
