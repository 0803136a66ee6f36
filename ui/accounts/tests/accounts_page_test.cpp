#include "app/state/state_container.h"
#include "ui/accounts/page/accounts_page.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/register_state.h"
#include "ui/accounts/home/home_accounts_card.h"
#include "ui/accounts/list/account_amount_label.h"
#include "ui/accounts/list/grouped_accounts_list.h"
#include "ui/accounts/page/accounts_page_state.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/tests/symbol_texts.h"

namespace pv {
namespace {

TEST_F(AccountsScreensTest, ThePageListsTheSectionsAndSaysWhenTheSearchMatchesNothing) {
  addAccounts();
  openDocument();
  AccountsPage page(container);
  page.resize(700, 600);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(page, QStringLiteral("accounts-row-3")) != nullptr; }));
  for (const char* name : {"accounts-section-type:bank", "accounts-section-type:cash", "accounts-section-type:credit",
                           "accounts-total-type:bank", "accounts-footer", "accounts-add", "accounts-header"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(find<QWidget>(page, QString::fromLatin1(name)), nullptr);
  }
  // No investment or untyped accounts: no such sections; the closed wallet is
  // hidden, its section kept.
  EXPECT_EQ(find<QWidget>(page, QStringLiteral("accounts-section-type:investment")), nullptr);
  EXPECT_EQ(find<QWidget>(page, QStringLiteral("accounts-row-4")), nullptr);
  EXPECT_EQ(page.visibleCount(), 3);
  ASSERT_TRUE(spinUntil([&] {
    auto* total = find<QWidget>(page, QStringLiteral("accounts-footer-total"));
    auto* amount = total != nullptr ? total->findChild<QLabel*>(QStringLiteral("accounts-amount")) : nullptr;
    return amount != nullptr && amount->text() == QStringLiteral("$300.00");
  }));
  // The card's negative balance is coloured apart from a positive one; each
  // balance is one label once its row is laid out at its width.
  const auto balanceOf = [&](const char* row, const char* shown) -> const QLabel* {
    auto* widget = find<QWidget>(page, QString::fromLatin1(row));
    auto* balance = widget != nullptr ? widget->findChild<QLabel*>(QStringLiteral("account-row-balance")) : nullptr;
    return balance != nullptr && balance->text() == QString::fromUtf8(shown) ? balance : nullptr;
  };
  ASSERT_TRUE(spinUntil([&] {
    return balanceOf("accounts-row-3", "-$50.00") != nullptr && balanceOf("accounts-row-1", "$100.00") != nullptr;
  }));
  EXPECT_NE(balanceOf("accounts-row-3", "-$50.00")->palette().color(QPalette::WindowText),
            balanceOf("accounts-row-1", "$100.00")->palette().color(QPalette::WindowText));
  testsupport::saveScreenshot(page, QStringLiteral("accounts_page"));
  const QStringList symbols = testsupport::symbolTexts(page);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();

  QTest::keyClicks(find<QLineEdit>(page, QStringLiteral("accounts-search")), QStringLiteral("zzz"));
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(page, QStringLiteral("accounts-empty-message")) != nullptr; }));
  EXPECT_EQ(find<QLabel>(page, QStringLiteral("accounts-empty-message"))->text(),
            QStringLiteral("No accounts match \"zzz\"."));
  EXPECT_NE(find<QWidget>(page, QStringLiteral("accounts-footer-total")), nullptr) << "the footer stays";
  EXPECT_EQ(page.visibleCount(), 0);
  EXPECT_EQ(page.searchText(), QStringLiteral("zzz"));
}

TEST_F(AccountsScreensTest, TheKeysMoveOverTheListFoldOnlyThePagesSectionsAndOpenARegister) {
  addAccounts();
  openDocument();
  AccountsPage page(container);
  page.resize(700, 600);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.activateWindow();
  ASSERT_TRUE(prefsLoaded());
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(page, QStringLiteral("accounts-row-1")) != nullptr; }));
  auto* list = find<GroupedAccountsList>(page, QStringLiteral("grouped-accounts-list"));
  list->setFocus();
  ASSERT_TRUE(spinUntil([&] { return list->hasFocus(); }));
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->cursor(), QStringLiteral("h:type:bank"));
  EXPECT_TRUE(find<QWidget>(page, QStringLiteral("accounts-section-type:bank"))->property("selected").toBool());
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Left);
  EXPECT_EQ(list->cursor(), QStringLiteral("h:type:bank"));
  const AccountsViewPrefs folded = container.read(accountsViewPrefsProvider);
  EXPECT_EQ(folded.collapsed, std::set<QString>{QStringLiteral("type:bank")});
  EXPECT_TRUE(folded.homeCollapsed.empty()) << "the home card keeps its own folds";
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(page, QStringLiteral("accounts-row-1")) == nullptr; }));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(page, QStringLiteral("accounts-row-1")) != nullptr; }));
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->cursor(), QStringLiteral("r:2"));
  QTest::keyClick(list, Qt::Key_Enter);
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(2));

  // A press on a header moves the cursor there; a tap folds it.
  auto* credit = find<QWidget>(page, QStringLiteral("accounts-section-type:credit"));
  QTest::mouseClick(credit, Qt::LeftButton);
  EXPECT_EQ(list->cursor(), QStringLiteral("h:type:credit"));
  ASSERT_TRUE(spinUntil(
      [&] { return container.read(accountsViewPrefsProvider).collapsed.contains(QStringLiteral("type:credit")); }));
}

TEST_F(AccountsScreensTest, ADocumentWithoutAccountsSaysHowToStart) {
  openDocument();
  AccountsPage page(container);
  page.resize(700, 500);
  page.show();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(page, QStringLiteral("accounts-empty-headline")) != nullptr; }));
  EXPECT_EQ(find<QLabel>(page, QStringLiteral("accounts-empty-headline"))->text(), QStringLiteral("No accounts yet"));
  EXPECT_EQ(find<QLabel>(page, QStringLiteral("accounts-empty-hint"))->text(),
            QStringLiteral("Add your first account to get started."));
  EXPECT_TRUE(find<QPushButton>(page, QStringLiteral("accounts-add"))->isVisible());
  EXPECT_NE(find<QWidget>(page, QStringLiteral("accounts-empty-icon")), nullptr);
  const QStringList symbols = testsupport::symbolTexts(page);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();
  testsupport::saveScreenshot(page, QStringLiteral("accounts_page_empty"));
  // The button opens the account form.
  QTest::mouseClick(find<QPushButton>(page, QStringLiteral("accounts-add")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(page, QStringLiteral("account-form-dialog")) != nullptr; }));
}

TEST_F(AccountsScreensTest, AnAccountsStreamThatFailsShowsWhy) {
  // A document whose accounts cannot be read.
  exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
  exec(QStringLiteral("DROP TABLE accounts"));
  openDocument();
  AccountsPage page(container);
  page.resize(700, 500);
  page.show();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(page, QStringLiteral("accounts-load-error")) != nullptr; }));
  const QString text = find<QLabel>(page, QStringLiteral("accounts-load-error"))->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Could not load accounts:\n"))) << text.toStdString();
  EXPECT_GT(text.size(), QStringLiteral("Could not load accounts:\n").size()) << "with the error's text";
  EXPECT_FALSE(find<QPushButton>(page, QStringLiteral("accounts-add"))->isVisible());
}

TEST_F(AccountsScreensTest, TheHomeCardFollowsThePagesChoicesWithFoldsOfItsOwn) {
  addAccounts();
  openDocument();
  const StateSubscription keep = container.listen(accountsPageLedgerProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(accountsPageLedgerProvider) != nullptr; }));
  ASSERT_TRUE(prefsLoaded());
  int openedAccounts = 0;
  HomeAccountsCard card(container, [&] { ++openedAccounts; });
  card.resize(360, 500);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  card.setLedger(*container.read(accountsPageLedgerProvider));
  ASSERT_NE(find<QWidget>(card, QStringLiteral("home-account-1")), nullptr);
  EXPECT_EQ(find<QWidget>(card, QStringLiteral("home-account-4")), nullptr) << "closed accounts follow the page";
  auto* negative = dynamic_cast<AccountAmountLabel*>(
      find<QWidget>(card, QStringLiteral("home-account-3"))->findChild<QLabel*>(QStringLiteral("accounts-amount")));
  ASSERT_NE(negative, nullptr);
  EXPECT_TRUE(negative->negative());

  container.controller(accountsViewPrefsProvider).setShowClosed(true);
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(card, QStringLiteral("home-account-4")) != nullptr; }));
  auto* faded = dynamic_cast<QGraphicsOpacityEffect*>(find<QWidget>(card, QStringLiteral("home-account-4"))->graphicsEffect());
  ASSERT_NE(faded, nullptr);
  EXPECT_DOUBLE_EQ(faded->opacity(), HomeAccountRow::kClosedOpacity);
  testsupport::saveScreenshot(card, QStringLiteral("home_accounts_card"));

  QTest::mouseClick(find<QWidget>(card, QStringLiteral("accounts-section-type:credit")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return container.read(accountsViewPrefsProvider).homeCollapsed.contains(QStringLiteral("type:credit"));
  }));
  EXPECT_TRUE(container.read(accountsViewPrefsProvider).collapsed.empty());

  QTest::mouseClick(find<QPushButton>(card, QStringLiteral("home-accounts-heading")), Qt::LeftButton);
  EXPECT_EQ(openedAccounts, 1);
  QTest::mouseClick(find<QWidget>(card, QStringLiteral("home-account-2")), Qt::LeftButton);
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(2));
}

TEST(HomeAccountRowLayout, AWideAmountGoesUnderTheName) {
  EXPECT_FALSE(amountGoesUnderName(100, 240));
  EXPECT_FALSE(amountGoesUnderName(100, 241));
  EXPECT_TRUE(amountGoesUnderName(101, 240));
}

}  // namespace
}  // namespace pv
