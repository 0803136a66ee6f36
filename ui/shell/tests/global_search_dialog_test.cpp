#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "core/testing/fake_clock.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/search/global_search_dialog.h"
#include "ui/shell/search/register_landing.h"
#include "ui/shell/tests/search_accounts.h"

namespace pv {
namespace {

using testsupport::namedAccount;

using namespace std::chrono_literals;

// Checking (1) is in the active portfolio, Far (3) is not.
SearchLedger ledger() {
  SearchLedger ledger;
  ledger.allAccounts = {namedAccount(1, QStringLiteral("Checking")), namedAccount(3, QStringLiteral("Far"))};
  ledger.allAccountsLoaded = true;
  ledger.scopedAccounts = {ledger.allAccounts[0]};
  Category garden;
  garden.id = 2;
  garden.name = QStringLiteral("Garden");
  ledger.categories = {garden};
  LedgerTransaction transfer;
  transfer.id = 5;
  transfer.accountId = 3;
  transfer.transferAccountId = 1;
  transfer.type = 2;
  transfer.state = 2;  // reconciled
  transfer.transferState = 2;
  transfer.date = QDate(2024, 3, 5);
  transfer.amount = Decimal(20);
  transfer.comment = QStringLiteral("rent share");
  ledger.transactions = SharedRows<LedgerTransaction>(std::vector<LedgerTransaction>{transfer});
  LedgerSplit line;
  line.transactionId = 5;
  line.categoryId = 2;
  ledger.splits = std::vector<LedgerSplit>{line};
  ledger.tags = std::vector<Tag>{};
  ledger.transactionTags = std::vector<LedgerTagLink>{};
  ledger.currencies = std::vector<Currency>{};
  return ledger;
}

class Register final : public RegisterLandingTarget {
 public:
  RegisterQuery query;
  bool hide = true;
  std::optional<qint64> selected;
  std::vector<QString> messages;
  qint64 queryAccount = 0;

  RegisterQuery registerQuery(qint64) const override { return query; }
  bool hideReconciled(qint64) const override { return hide; }
  void selectAccount(qint64 id) override { selected = id; }
  void turnOffHideReconciled(qint64) override { hide = false; }
  void setRegisterQuery(qint64 id, const RegisterQuery& q) override {
    queryAccount = id;
    query = q;
  }
  void showMessage(const QString& text) override { messages.push_back(text); }
};

struct Opened {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  SearchLedger data = ledger();
  Register target;
  std::vector<int> chosen;
  std::unique_ptr<GlobalSearchDialog> dialog;

  Opened() {
    SearchContext context;
    context.destinations = navigationDestinationIds(false);
    dialog = std::make_unique<GlobalSearchDialog>(
        clock, data, context,
        [this](const SearchResult& result, const QString& query) {
          if (result.transaction) landOnTransaction(target, *result.transaction, data, query, {});
        },
        [this](int section) { chosen.push_back(section); });
    dialog->resize(520, 360);
    dialog->show();
  }
  QLineEdit* field() const { return dialog->findChild<QLineEdit*>(QStringLiteral("globalSearchField")); }
  QListWidget* list() const { return dialog->findChild<QListWidget*>(QStringLiteral("globalSearchResults")); }
  QLabel* note() const { return dialog->findChild<QLabel*>(QStringLiteral("globalSearchNote")); }
};

TEST(GlobalSearchDialogTest, TypingIsDebouncedIntoOneSearch) {
  Opened opened;
  ASSERT_EQ(opened.list()->count(), 5);  // the first sections
  QTest::keyClicks(opened.field(), QStringLiteral("gar"));
  opened.clock->advance(249ms);
  EXPECT_EQ(opened.list()->count(), 5);
  QTest::keyClicks(opened.field(), QStringLiteral("den"));
  opened.clock->advance(249ms);
  EXPECT_EQ(opened.list()->count(), 5);
  opened.clock->advance(1ms);
  ASSERT_EQ(opened.list()->count(), 2);  // the category and the transaction through its split
  EXPECT_TRUE(opened.list()->item(1)->text().contains(QStringLiteral("$20.00 · Split · 03/05/2024")));
  EXPECT_TRUE(opened.note()->isHidden());

  QTest::keyClicks(opened.field(), QStringLiteral("zzz"));
  opened.dialog->reject();
  EXPECT_EQ(opened.clock->pendingTimers(), 0);
}

TEST(GlobalSearchDialogTest, ChoosingAFoundTransactionLandsTheRegister) {
  Opened opened;
  QTest::keyClicks(opened.field(), QStringLiteral("Garden"));
  opened.clock->advance(250ms);
  testsupport::saveScreenshot(*opened.dialog, QStringLiteral("global_search"));
  ASSERT_EQ(opened.list()->count(), 2);
  opened.list()->setCurrentRow(1);
  QTest::keyClick(opened.field(), Qt::Key_Return);

  EXPECT_EQ(opened.chosen, std::vector<int>{2});  // the register
  EXPECT_EQ(opened.target.selected, 1);            // the side in the active portfolio
  EXPECT_EQ(opened.target.queryAccount, 1);
  RegisterQuery garden;
  garden.text = QStringLiteral("Garden");
  EXPECT_EQ(opened.target.query, garden);  // the split summary names the category
  EXPECT_FALSE(opened.target.hide);
  EXPECT_EQ(opened.target.messages,
            std::vector<QString>{QStringLiteral(
                "Hide reconciled turned off for Checking, so the chosen transaction shows.")});
  EXPECT_FALSE(opened.dialog->isVisible());
}

TEST(GlobalSearchDialogTest, NotesBelowTheList) {
  Opened opened;
  QTest::keyClicks(opened.field(), QStringLiteral("qqq"));
  opened.clock->advance(250ms);
  EXPECT_EQ(opened.note()->text(), QStringLiteral("No results for \"qqq\""));
  opened.data.transactions.reset();
  opened.dialog->setLedger(opened.data);
  EXPECT_EQ(opened.note()->text(), QStringLiteral("Loading transactions…"));
}

}  // namespace
}  // namespace pv
