#include <gtest/gtest.h>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tests/qt_printing.h"
#include "ledger/accounts/accounts_view_prefs.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(AccountsViewPrefsJson, StoredFormReadsBackAndBadValuesGiveDefaults) {
  AccountsViewPrefs prefs;
  prefs.groupBy = AccountGroupBy::bank;
  prefs.collapsed = {QStringLiteral("type:cash"), QStringLiteral("other")};
  prefs.homeCollapsed = {QStringLiteral("all")};
  prefs.hideZero = true;
  prefs.sortBy = AccountSortBy::nameOrder;
  const QString stored = encodeAccountsViewPrefs(prefs);
  EXPECT_EQ(stored, QStringLiteral(R"({"groupBy":"bank","collapsed":["other","type:cash"],"homeCollapsed":["all"],)"
                                   R"("showClosed":false,"hideZero":true,"sortBy":"name","showAvailable":false})"));
  EXPECT_EQ(decodeAccountsViewPrefs(stored), prefs);
  EXPECT_EQ(encodeAccountsViewPrefs({}).contains(QStringLiteral("groupBy")), false) << "automatic: absent";

  struct Case {
    const char* stored;
    AccountsViewPrefs expected;
  };
  AccountsViewPrefs someKeys;
  someKeys.showClosed = true;
  const Case cases[] = {
      {"", {}},
      {"{not json", {}},
      {"[1,2]", {}},
      {R"({"groupBy":"Bank","sortBy":7})", {}},  // unknown name, a non-text id
      {R"({"groupBy":3,"showClosed":true})", {}},  // a grouping of another kind: all default
      {R"({"groupBy":null,"showClosed":true})", someKeys},
      {R"({"showClosed":"true","sortBy":"Name"})", {}},
      {R"({"showClosed":true,"hideZero":"yes","collapsed":[1,"x"]})",
       [] {
         AccountsViewPrefs p;
         p.showClosed = true;
         p.collapsed = {QStringLiteral("x")};
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(decodeAccountsViewPrefs(QString::fromUtf8(c.stored)), c.expected);
  }
  EXPECT_EQ(decodeAccountsViewPrefs(std::nullopt), AccountsViewPrefs{});
  EXPECT_EQ(encodeAccountsViewPrefs({}),
            QStringLiteral(R"({"collapsed":[],"homeCollapsed":[],"showClosed":false,"hideZero":false,)"
                           R"("sortBy":"my","showAvailable":false})"));
}

class AccountsViewPrefsState : public ::testing::Test {
 protected:
  AccountsViewPrefsState() { testsupport::ensureApplication(); }
  void show(const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }
  static std::optional<QString> stored(AppDatabase& db) {
    return db.getSetting(QString::fromLatin1(kAccountsViewSetting)).result();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  StateContainer container;
};

TEST_F(AccountsViewPrefsState, LoadsPerDocumentStoresEveryChangeAndSortOrderAloneNotifies) {
  first->setSetting(QString::fromLatin1(kAccountsViewSetting), QStringLiteral(R"({"sortBy":"name"})"))
      .waitForFinished();
  int sortChanges = 0;
  StateSubscription sort = container.listen(accountSortByProvider, [&](const auto*, AccountSortBy) { ++sortChanges; });
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(accountSortByProvider) == AccountSortBy::nameOrder; }));
  const int afterLoad = sortChanges;

  AccountsViewPrefsController& prefs = container.controller(accountsViewPrefsProvider);
  prefs.setCollapsed(QStringLiteral("type:bank"), true, /*home=*/true);
  prefs.setHideZero(true);
  EXPECT_EQ(container.read(accountsViewPrefsProvider).homeCollapsed, std::set<QString>{QStringLiteral("type:bank")});
  EXPECT_EQ(sortChanges, afterLoad) << "other preferences leave the sort order's readers alone";
  ASSERT_TRUE(spinUntil([&] { return decodeAccountsViewPrefs(stored(*first)) == container.read(accountsViewPrefsProvider); }));
  EXPECT_EQ(decodeAccountsViewPrefs(stored(*first)).sortBy, AccountSortBy::nameOrder);

  show(second, "second.pvdb");
  EXPECT_EQ(container.read(accountsViewPrefsProvider), AccountsViewPrefs{});
}

TEST_F(AccountsViewPrefsState, AChangeBeforeTheStoredValueLoadsWins) {
  first->setSetting(QString::fromLatin1(kAccountsViewSetting), QStringLiteral(R"({"showClosed":true})"))
      .waitForFinished();
  show(first, "first.pvdb");
  (void)container.read(accountsViewPrefsProvider);  // its read starts
  container.controller(accountsViewPrefsProvider).setGroupBy(AccountGroupBy::none);
  testsupport::settle();
  AccountsViewPrefs expected;
  expected.groupBy = AccountGroupBy::none;
  EXPECT_EQ(container.read(accountsViewPrefsProvider), expected);
  container.controller(accountsViewPrefsProvider).setGroupBy(std::nullopt);
  EXPECT_EQ(container.read(accountsViewPrefsProvider), expected) << "a grouping is never cleared to automatic";
}

}  // namespace
}  // namespace pv
