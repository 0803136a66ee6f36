#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "ledger/register/register_column_prefs.h"
#include "ledger/register/register_sort_state.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(RegisterColumnPrefs, StoredFormsAndWhatBadOnesGive) {
  const RegisterColumnPrefs prefs =
      RegisterColumnPrefs{}.withShown(QStringLiteral("num"), false).withShown(QStringLiteral("balance"), true);
  EXPECT_EQ(prefs.withFitColumns(true).toJson(), QStringLiteral(R"({"num":false,"balance":true,"fitColumnsToWindow":true})"));
  EXPECT_EQ(prefs.toJson(), QStringLiteral(R"({"num":false,"balance":true})"));
  EXPECT_EQ(RegisterColumnPrefs{}.toJson(), QStringLiteral("{}"));
  EXPECT_EQ(prefs.withShown(QStringLiteral("id"), false), prefs);

  struct Case {
    const char* stored;
    const char* json;  // as read back
  };
  const Case cases[] = {
      {R"({"num":true,"tags":"no","rows":false})", R"({"num":true})"},
      {R"({"fitColumnsToWindow":false,"payee":false})", R"({"payee":false})"},
      {R"({"fitColumnsToWindow":1})", "{}"},
      {R"({"fitColumnsToWindow":true})", R"({"fitColumnsToWindow":true})"},
      {R"([{"num":true}])", "{}"},
      {"not json", "{}"},
      {"", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(RegisterColumnPrefs::fromJson(QString::fromUtf8(c.stored)).toJson(), QString::fromUtf8(c.json));
  }
  const RegisterColumnPrefs read = RegisterColumnPrefs::fromJson(QStringLiteral(R"({"num":true,"tags":"x"})"));
  EXPECT_FALSE(read.hidden(QStringLiteral("num"), true));
  EXPECT_FALSE(read.hidden(QStringLiteral("tags"), false));
  EXPECT_TRUE(read.hidden(QStringLiteral("id"), true));
}

class RegisterSortAndColumns : public ::testing::Test {
 protected:
  RegisterSortAndColumns() { testsupport::ensureApplication(); }
  std::optional<QString> setting(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }
  void show(StateContainer& container) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("sort.pvdb")});
  }
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("sort.pvdb");
};

TEST_F(RegisterSortAndColumns, TheSortIsTheUsersChoiceElseTheSavedOneAndIsStored) {
  db->setSetting(QString::fromLatin1(kRegisterSortSetting), QStringLiteral(R"({"field":"payee","ascending":false})"))
      .waitForFinished();
  StateContainer container;
  show(container);
  StateSubscription keep = container.listen(registerSortProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(registerSortProvider).field == QStringLiteral("payee"); }));
  EXPECT_FALSE(container.read(registerSortProvider).ascending);

  container.controller(registerSortProvider).set({QStringLiteral("num"), true});
  EXPECT_EQ(container.read(registerSortProvider), (RegisterSort{QStringLiteral("num"), true}));
  ASSERT_TRUE(spinUntil([&] { return setting(kRegisterSortSetting) == QStringLiteral(R"({"field":"num","ascending":true})"); }));

  // Another document brings its own.
  const std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  container.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")});
  ASSERT_TRUE(spinUntil([&] { return container.read(registerSortProvider) == RegisterSort{}; }));
}

TEST_F(RegisterSortAndColumns, AChoiceMadeWhileTheStoredColumnsLoadKeepsTheUsersChoice) {
  db->setSetting(QString::fromLatin1(kRegisterColumnsSetting), QStringLiteral(R"({"num":true,"payee":false})"))
      .waitForFinished();
  {
    StateContainer container;
    show(container);
    StateSubscription keep = container.listen(registerColumnPrefsProvider, [](const auto*, const auto&) {});
    ASSERT_TRUE(spinUntil([&] { return !container.read(registerColumnPrefsProvider).shown.empty(); }));
    EXPECT_FALSE(container.read(registerColumnPrefsProvider).hidden(QStringLiteral("num"), true));
    EXPECT_TRUE(container.read(registerColumnPrefsProvider).hidden(QStringLiteral("payee"), false));
  }
  StateContainer container;
  show(container);
  StateSubscription keep = container.listen(registerColumnPrefsProvider, [](const auto*, const auto&) {});
  // Before the stored value lands.
  container.controller(registerColumnPrefsProvider).setShown(QStringLiteral("tags"), false);
  container.controller(registerColumnPrefsProvider).setFitColumns(true);
  ASSERT_TRUE(spinUntil([&] {
    return setting(kRegisterColumnsSetting) == QStringLiteral(R"({"tags":false,"fitColumnsToWindow":true})");
  }));
  testsupport::settle();
  const RegisterColumnPrefs now = container.read(registerColumnPrefsProvider);
  EXPECT_TRUE(now.hidden(QStringLiteral("num"), true));  // the late load was dropped
  EXPECT_TRUE(now.fitColumnsToWindow);
  container.controller(registerColumnPrefsProvider).reset();
  ASSERT_TRUE(spinUntil([&] { return setting(kRegisterColumnsSetting) == QStringLiteral("{}"); }));
}

}  // namespace
}  // namespace pv
