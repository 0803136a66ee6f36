#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "app/tests/test_documents.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/async_value.h"
#include "app/preferences/document_preferences.h"
#include "app/state/document_session.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(FiscalYearStartForm, ReadsOnlyARealStoredDay) {
  const struct {
    std::optional<QString> stored;
    const char* read;
  } cases[] = {
      {std::nullopt, "01-01"},        {QStringLiteral("4-6"), "01-01"},   {QStringLiteral("04/06"), "01-01"},
      {QStringLiteral("13-01"), "01-01"}, {QStringLiteral("02-30"), "01-01"}, {QStringLiteral("00-10"), "01-01"},
      {QStringLiteral("02-29"), "01-01"}, {QStringLiteral(" 04-06"), "01-01"}, {QStringLiteral("04-06"), "04-06"},
      {QStringLiteral("12-31"), "12-31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FiscalYearStart::parse(c.stored).stored(), QString::fromLatin1(c.read)) << c.stored.value_or("none").toStdString();
  }
  EXPECT_EQ(FiscalYearStart::clamped(14, 40).stored(), QStringLiteral("12-31"));
  EXPECT_EQ(FiscalYearStart::clamped(2, 31).stored(), QStringLiteral("02-28"));
  EXPECT_EQ(FiscalYearStart::clamped(0, 0).toString(), QStringLiteral("FiscalYearStart(01-01)"));
}

class DocumentPreferences : public ::testing::Test {
 protected:
  DocumentPreferences() {
    testsupport::ensureApplication();
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("doc.pvdb")});
  }

  void store(const char* key, const char* value) {
    const QString k = QString::fromLatin1(key);
    const QString v = QString::fromLatin1(value);
    db->setSetting(k, v).waitForFinished();
  }
  std::optional<QString> stored(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }

  // The controller's state once its build has settled.
  template <class C>
  auto settled(const ControllerProvider<C>& provider) {
    EXPECT_TRUE(spinUntil([&] { return !container.read(provider).isLoading(); }));
    return container.read(provider);
  }

  // Another container over the same document: its controllers read afresh.
  void reopen() {
    container.controller(documentManagerProvider).setSession({});
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("doc.pvdb")});
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("doc.pvdb");
  StateContainer container{{Override::of(
      platformPreferencesProvider,
      ComputedProvider<std::shared_ptr<PlatformPreferences>>(
          QStringLiteral("platformPreferencesProvider"), [path = QDir(documents.folder()).filePath(QStringLiteral("prefs.ini"))](Ref&)
              -> std::shared_ptr<PlatformPreferences> { return std::make_shared<QSettingsPreferences>(path); }))}};
};

TEST_F(DocumentPreferences, ANewDocumentHasTheDefaults) {
  EXPECT_EQ(settled(fiscalYearStartProvider).value(), FiscalYearStart());
  EXPECT_EQ(settled(futureBillsMonthsProvider).value(), 0);
  EXPECT_TRUE(settled(duplicateCheckWarningProvider).value());
  EXPECT_FALSE(settled(wholeLedgerDisclosureSeenProvider).value());
  EXPECT_EQ(container.read(activePortfolioProvider), 1);
}

TEST_F(DocumentPreferences, StoredValuesAreReadAndBadOnesGiveTheDefaults) {
  const struct {
    const char* months;
    int read;
    const char* warning;
    bool on;
  } cases[] = {{"13", 0, "False", true}, {"-1", 0, "0", true}, {"x", 0, "false", false}, {"18", 18, "true", true},
               {"12", 12, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.months);
    store(kFutureBillsMonthsSetting, c.months);
    store(kDuplicateCheckWarningSetting, c.warning);
    store(kFiscalYearStartSetting, "04-06");
    reopen();
    EXPECT_EQ(settled(futureBillsMonthsProvider).value(), c.read);
    EXPECT_EQ(settled(duplicateCheckWarningProvider).value(), c.on);
    EXPECT_EQ(settled(fiscalYearStartProvider).value().stored(), QStringLiteral("04-06"));
  }
}

TEST_F(DocumentPreferences, SettersChangeTheStateAtOnceAndWrite) {
  (void)settled(fiscalYearStartProvider);
  QFuture<void> written = container.controller(fiscalYearStartProvider).set(2, 31);
  EXPECT_EQ(container.read(fiscalYearStartProvider).value().stored(), QStringLiteral("02-28"));
  ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  EXPECT_EQ(stored(kFiscalYearStartSetting), QStringLiteral("02-28"));

  (void)settled(futureBillsMonthsProvider);
  FutureBillsController& bills = container.controller(futureBillsMonthsProvider);
  bills.set(13).waitForFinished();
  EXPECT_EQ(container.read(futureBillsMonthsProvider).value(), 0);
  EXPECT_EQ(stored(kFutureBillsMonthsSetting), std::nullopt) << "an unlisted number writes nothing";
  written = bills.set(24);
  EXPECT_EQ(container.read(futureBillsMonthsProvider).value(), 24);
  ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  EXPECT_EQ(stored(kFutureBillsMonthsSetting), QStringLiteral("24"));

  (void)settled(duplicateCheckWarningProvider);
  written = container.controller(duplicateCheckWarningProvider).set(false);
  ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  EXPECT_EQ(stored(kDuplicateCheckWarningSetting), QStringLiteral("false"));
  EXPECT_FALSE(duplicateCheckWarningEnabled(*db).result());
}

TEST_F(DocumentPreferences, TheDisclosureIsSeenOnceForEveryDocument) {
  EXPECT_FALSE(settled(wholeLedgerDisclosureSeenProvider).value());
  container.controller(wholeLedgerDisclosureSeenProvider).markSeen();
  EXPECT_TRUE(container.read(wholeLedgerDisclosureSeenProvider).value());
  reopen();
  EXPECT_TRUE(settled(wholeLedgerDisclosureSeenProvider).value());

  StateContainer other{{Override::of(platformPreferencesProvider,
                                     ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                                         QStringLiteral("platformPreferencesProvider"),
                                         [path = QDir(documents.folder()).filePath(QStringLiteral("prefs.ini"))](Ref&)
                                             -> std::shared_ptr<PlatformPreferences> {
                                           return std::make_shared<QSettingsPreferences>(path);
                                         }))}};
  EXPECT_TRUE(spinUntil([&] { return other.read(wholeLedgerDisclosureSeenProvider).hasData(); }));
  EXPECT_TRUE(other.read(wholeLedgerDisclosureSeenProvider).value()) << "machine-wide, not per document";

  StateContainer capturing{{Override::of(captureTargetProvider,
                                         ComputedProvider<std::optional<QString>>(
                                             QStringLiteral("captureTargetProvider"),
                                             [](Ref&) { return std::optional<QString>(QStringLiteral("trip")); }))}};
  EXPECT_TRUE(spinUntil([&] { return capturing.read(wholeLedgerDisclosureSeenProvider).hasData(); }));
  EXPECT_TRUE(capturing.read(wholeLedgerDisclosureSeenProvider).value());
}

}  // namespace
}  // namespace pv
