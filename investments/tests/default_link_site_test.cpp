#include "app/state/state_container.h"
#include "investments/state/default_link_site.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

class DefaultLinkSiteState : public ::testing::Test {
 protected:
  DefaultLinkSiteState() { testsupport::ensureApplication(); }
  void show(const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }
  static void store(AppDatabase& db, const QString& value) {
    db.setSetting(QString::fromLatin1(kDefaultLinkSiteSetting), value).waitForFinished();
  }
  static std::optional<QString> stored(AppDatabase& db) {
    return db.getSetting(QString::fromLatin1(kDefaultLinkSiteSetting)).result();
  }
  // Holds `db`'s worker until released: a read asked meanwhile answers late.
  static QFuture<void> hold(AppDatabase& db, QSemaphore& gate) {
    return db.run<void>([&gate](Connection&) { gate.acquire(); });
  }
  QString site() { return container.read(defaultLinkSiteProvider); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  StateContainer container;
};

TEST_F(DefaultLinkSiteState, AnswersYahooAtOnceThenTheStoredId) {
  struct Case {
    QString stored;
    QString read;
  };
  // The id is not checked against the table; an empty one keeps the default.
  const Case cases[] = {{u"finviz"_s, u"finviz"_s}, {u""_s, u"yahoo"_s}, {u"nowhere"_s, u"nowhere"_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    store(*first, c.stored);
    container.controller(documentManagerProvider).setSession({});
    show(first, "first.pvdb");
    EXPECT_EQ(site(), u"yahoo"_s) << "the default before the read lands";
    testsupport::settle();
    ASSERT_TRUE(spinUntil([&] { return site() == c.read; }));
  }
}

TEST_F(DefaultLinkSiteState, SetShowsAtOnceAndStores) {
  show(first, "first.pvdb");
  (void)site();
  testsupport::settle();
  container.controller(defaultLinkSiteProvider).set(u"cnbc"_s);
  EXPECT_EQ(site(), u"cnbc"_s);
  ASSERT_TRUE(spinUntil([&] { return stored(*first) == u"cnbc"_s; }));
  show(second, "second.pvdb");
  EXPECT_EQ(site(), u"yahoo"_s) << "another document starts from the default";
}

// Neither a choice made while the read runs nor another document may be
// overwritten by that read when it answers late.
TEST_F(DefaultLinkSiteState, ALateReadNeverOverwritesANewerState) {
  store(*first, u"bloomberg"_s);
  QSemaphore gate;
  QFuture<void> held = hold(*first, gate);
  show(first, "first.pvdb");
  (void)site();
  container.controller(defaultLinkSiteProvider).set(u"finviz"_s);
  gate.release();
  held.waitForFinished();
  testsupport::settle();
  EXPECT_EQ(site(), u"finviz"_s) << "the choice wins over the stored id";
  ASSERT_TRUE(spinUntil([&] { return stored(*first) == u"finviz"_s; }));

  store(*second, u"google"_s);
  held = hold(*first, gate);
  show(second, "second.pvdb");
  show(first, "first.pvdb");  // its read waits behind the gate
  show(second, "second.pvdb");
  ASSERT_TRUE(spinUntil([&] { return site() == u"google"_s; }));
  gate.release();
  held.waitForFinished();
  testsupport::settle();
  EXPECT_EQ(site(), u"google"_s);
}

}  // namespace
}  // namespace pv
