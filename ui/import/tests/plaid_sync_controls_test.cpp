#include "app/state/state_container.h"
#include "ui/import/feeds/plaid_sync_controls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/database.h"
#include "database/tests/repair_test_support.h"
#include "import/feeds/aggregator/plaid_connections.h"
#include "import/tests/plaid_fake_inbox.h"
#include "import/tests/plaid_ledger.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/feeds/plaid_match_dialog.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

// Item-1 lists Checking (linked to the ledger's Checking) and Savings (not
// matched); its one batch has a transaction for each.
class PlaidSyncScreen : public ::testing::Test {
 protected:
  PlaidSyncScreen() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Checking', 'a1', 1, 1)");
    const QString salt = db->documentUid().result().value();
    setBankFeedLink(*db, u"a1"_s, {}, u"acc-1"_s, u"item-1"_s, salt).waitForFinished();
    inbox->accountsByItem[u"item-1"_s] = {{u"acc-1"_s, u"Checking"_s, u"1234"_s}, {u"acc-2"_s, u"Savings"_s, {}}};
    inbox->batchesByItem[u"item-1"_s] = {testsupport::openedBatch(
        u"b1"_s, 1000,
        {testsupport::plaidTxn(u"t1"_s, "-4"), testsupport::plaidTxn(u"t2"_s, "-5", u"Bakery"_s, u"acc-2"_s)})};
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    container.controller(documentManagerProvider).setSession({db, u"sync.pvdb"_s});
    controls = new PlaidSyncControls(container, &window);
    layout->addWidget(controls);
    layout->addStretch(1);
    window.resize(560, 200);
    window.show();
  }
  ~PlaidSyncScreen() override { testing::expectSoundDocument(*db); }

  void exec(const char* sql) { testing::execute(*db, QString::fromUtf8(sql)); }
  [[nodiscard]] qint64 count(const char* sql) { return testing::integerOf(*db, QString::fromUtf8(sql)); }
  // Presses "Sync now" and waits for the match dialog.
  QPointer<PlaidMatchDialog> syncToDialog() {
    QTest::mouseClick(controls->findChild<QPushButton*>(u"plaid-sync-now"_s), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return controls->matchDialog() != nullptr && controls->matchDialog()->isVisible(); }, 30000));
    return controls->matchDialog();
  }
  void choose(PlaidMatchDialog& dialog, int line, const QString& text) {
    auto* picker = dialog.findChild<QComboBox*>(u"plaid-match-choice-%1"_s.arg(line));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(spinUntil([&] { return picker->findText(text) >= 0; }, 30000)) << text.toStdString();
    picker->setCurrentIndex(picker->findText(text));
    Q_EMIT picker->activated(picker->currentIndex());
  }
  [[nodiscard]] QLabel* result() const { return controls->findChild<QLabel*>(u"plaid-sync-result"_s); }
  bool idle() { return spinUntil([&] { return !controls->busy(); }, 30000); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("sync.pvdb");
  std::shared_ptr<testsupport::FakeInbox> inbox = std::make_shared<testsupport::FakeInbox>();
  testsupport::Leases leases;
  StateContainer container{testsupport::plaidScreenOverrides(inbox, leases, std::nullopt)};
  std::optional<testsupport::ScopedAppTheme> themed;
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  PlaidSyncControls* controls = nullptr;
};

TEST_F(PlaidSyncScreen, ACancelledMatchRunsNoDrainButStillRaisesTheRefreshCounter) {
  QPointer<PlaidMatchDialog> dialog = syncToDialog();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog->windowTitle(), u"Match your bank accounts"_s);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"plaid-match-label-0"_s)->text(), u"First Bank · Savings"_s);
  EXPECT_EQ(dialog->findChild<QComboBox*>(u"plaid-match-choice-0"_s)->currentText(), u"Not now"_s);
  EXPECT_FALSE(controls->findChild<QPushButton*>(u"plaid-sync-now"_s)->isEnabled());
  EXPECT_EQ(controls->findChild<QPushButton*>(u"plaid-sync-now"_s)->text(), u"Syncing…"_s);
  testsupport::saveScreenshot(*dialog, u"plaid_match_dialog"_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"plaid-match-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(container.read(plaidConnectionsRefreshProvider), 1);
  EXPECT_EQ(leases.opened, 1) << "the listing's lease only";
  EXPECT_EQ(leases.released, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_FALSE(result()->isVisible());
}

TEST_F(PlaidSyncScreen, NotNowLinksNothingAndTheDrainReportsTheAccountAsWaiting) {
  QPointer<PlaidMatchDialog> dialog = syncToDialog();
  ASSERT_FALSE(dialog.isNull());
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"plaid-match-continue"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(result()->text(), u"1 new. 1 transaction is waiting for you to match their bank account."_s);
  EXPECT_FALSE(result()->property("isError").toBool());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_feed_links WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(container.read(plaidConnectionsRefreshProvider), 1);
  EXPECT_EQ(leases.released, leases.opened);
  testsupport::saveScreenshot(window, u"plaid_sync_controls_waiting"_s);
}

TEST_F(PlaidSyncScreen, CreateNewAccountLinksTheNewAccountAndItsTransactionArrives) {
  QPointer<PlaidMatchDialog> dialog = syncToDialog();
  ASSERT_FALSE(dialog.isNull());
  choose(*dialog, 0, u"Create new account"_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"plaid-match-continue"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(result()->text(), u"2 new."_s);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE name = 'Savings' AND initial_balance = '0'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_feed_links l JOIN accounts a ON a.uid = l.account_uid "
                  "WHERE a.name = 'Savings' AND l.plaid_account_id = 'acc-2' AND l.deleted_at IS NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions t JOIN accounts a ON a.id = t.account_id "
                  "WHERE a.name = 'Savings' AND t.plaid_transaction_id = 't2'"),
            1);
  EXPECT_TRUE(inbox->waiting().isEmpty());
  testsupport::saveScreenshot(window, u"plaid_sync_controls_done"_s);
}

TEST_F(PlaidSyncScreen, AFailureEndsInTheFailureLine) {
  leases.fail = true;
  QTest::mouseClick(controls->findChild<QPushButton*>(u"plaid-sync-now"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(result()->text(), u"Couldn't finish syncing your bank feed. Try again in a moment."_s);
  EXPECT_TRUE(result()->property("isError").toBool());
  EXPECT_EQ(controls->matchDialog(), nullptr);
  EXPECT_EQ(container.read(plaidConnectionsRefreshProvider), 1);
  testsupport::saveScreenshot(window, u"plaid_sync_controls_failed"_s);
}

}  // namespace
}  // namespace pv
