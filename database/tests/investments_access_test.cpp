#include <gtest/gtest.h>

#include "core/enums.h"
#include "core/natural_key_uid.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/money/investments.h"
#include "database/schema/converters.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/portfolios_table.h"
#include "keyed_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

// Investment 1 (ACME) has an opaque uid; cash transactions 10 (live, -1500)
// and 11 (deleted) in account 1.
class Investments : public testing::KeyedDocument {
 protected:
  Investments() {
    exec(QStringLiteral("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', ?, 1)"),
         {SqlValue(opaque(0x101))});
    exec("INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at, deleted_at) VALUES "
         "(10, 1, 0, 2, '-1500.00', 't10', 1, NULL), (11, 1, 0, 2, '-20', 't11', 1, 7), "
         "(12, 1, 0, 1, '35', 't12', 1, NULL)");
  }

  void priceRow(qint64 id, const char* dayText, const char* price, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price, uid, updated_at, deleted_at) "
                        "VALUES (?, 1, ?, ?, ?, 5, ?)"),
         {id, CalendarDayConverter::bound(day(dayText)), QString::fromLatin1(price), QStringLiteral("q%1").arg(id),
          nullable(deletedAt)});
  }
  QString priceText(qint64 id) {
    return text("SELECT price || '|' || volume || '|' || uid || '|' || updated_at || '|' || ifnull(deleted_at, '-') "
                "FROM investment_prices WHERE id = ?",
                {id})
        .value_or(QStringLiteral("none"));
  }
  static InvestmentPricesCompanion price(const char* dayText, const char* value) {
    return InvestmentPricesCompanion::insert(1, day(dayText), dec(value));
  }
  static InvestmentTransactionsCompanion trade(std::optional<qint64> linked) {
    return InvestmentTransactionsCompanion::insert(1, 1, day("2025-01-02"), code(InvestmentTransactionType::buy),
                                                   {.count = dec("10"), .linkedTransactionId = linked});
  }
};

TEST_F(Investments, MainPortfolioIsTheLowestAndIsInsertedStampedPastTheCursor) {
  exec("UPDATE portfolios SET deleted_at = 3");
  EXPECT_EQ(ensureMainPortfolio(*db).result(), 1) << "a soft-deleted portfolio still counts";
  EXPECT_EQ(count("SELECT count(*) FROM portfolios"), 1);

  exec("PRAGMA foreign_keys = OFF");
  exec("DELETE FROM portfolios");
  exec("PRAGMA foreign_keys = ON");
  // A pull moved the cursor past this device's clock: a plain insert stamped
  // with the current time would lie behind it and never be pushed.
  db->setSetting(QStringLiteral("sync.cursor.portfolios"), QStringLiteral("4000")).waitForFinished();
  const qint64 main = ensureMainPortfolio(*db).result();
  EXPECT_EQ(text("SELECT name || '|' || comment || '|' || sort_order || '|' || updated_at FROM portfolios WHERE id = ?",
                 {main}),
            QStringLiteral("Main||0|4001"));
  EXPECT_EQ(ensureMainPortfolio(*db).result(), main);
}

TEST_F(Investments, PortfoliosAreListedBySortOrderThenName) {
  testsupport::ensureApplication();
  const qint64 zed = addPortfolio(*db, QStringLiteral("Zed")).result();
  const qint64 alpha = addPortfolio(*db, QStringLiteral("Alpha")).result();
  exec("INSERT INTO portfolios (id, name, sort_order, deleted_at) VALUES (9, 'Gone', 0, 4)");
  exec("UPDATE portfolios SET sort_order = 1 WHERE id = 1");
  EXPECT_EQ(integer("SELECT updated_at FROM portfolios WHERE id = ?", {zed}), 1000);
  testing::Recording<std::vector<Portfolio>> seen;
  const WatchSubscription subscription = watchPortfolios(*db).subscribe(seen.handlers());
  testing::settleWatches(*db);
  ASSERT_EQ(seen.values.size(), 1U);
  std::vector<qint64> ids;
  for (const Portfolio& p : seen.values[0]) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<qint64>{alpha, zed, 1}));
}

TEST_F(Investments, AnInvestmentIsDeletedAndRestoredUnchanged) {
  testsupport::ensureApplication();
  testing::Recording<std::vector<Investment>> seen;
  const WatchSubscription subscription = watchInvestments(*db).subscribe(seen.handlers());
  const qint64 id = addInvestment(*db, InvestmentsCompanion::insert(QStringLiteral("BETA"), {.name = QStringLiteral("Beta")}))
                        .result();
  updateInvestment(*db, id, {.exchange = QStringLiteral("XNYS")}).waitForFinished();
  testing::settleWatches(*db);
  const std::vector<Investment> before = seen.values.back();
  ASSERT_EQ(before.size(), 2U);
  EXPECT_EQ(before[0].symbol, QStringLiteral("ACME"));
  EXPECT_EQ(text("SELECT name || '|' || exchange || '|' || updated_at FROM investments WHERE id = ?", {id}),
            QStringLiteral("Beta|XNYS|1001"));

  deleteInvestment(*db, id).waitForFinished();
  testing::settleWatches(*db);
  EXPECT_EQ(seen.values.back().size(), 1U);
  restoreInvestment(*db, id).waitForFinished();
  testing::settleWatches(*db);
  ASSERT_EQ(seen.values.back().size(), 2U);
  EXPECT_EQ(seen.values.back()[1].name, QStringLiteral("Beta"));
  EXPECT_EQ(seen.values.back()[1].exchange, QStringLiteral("XNYS"));
  EXPECT_EQ(text("SELECT updated_at || '|' || ifnull(deleted_at, '-') FROM investments WHERE id = ?", {id}),
            QStringLiteral("1003|-"));

  for (const auto& call : {+[](AppDatabase& d) { updateInvestment(d, 99, {.name = QStringLiteral("x")}).waitForFinished(); },
                           +[](AppDatabase& d) { deleteInvestment(d, 99).waitForFinished(); },
                           +[](AppDatabase& d) { restoreInvestment(d, 99).waitForFinished(); }}) {
    call(*db);
  }
  EXPECT_EQ(count("SELECT count(*) FROM investments"), 2);
}

TEST_F(Investments, APriceUpsertWritesOnTheLiveRowElseTheOneDeletedEarliest) {
  priceRow(1, "2025-03-03", "10", 60);
  priceRow(2, "2025-03-03", "11", 50);
  priceRow(3, "2025-03-03", "12", 70);
  upsertInvestmentPrice(*db, price("2025-03-03", "13")).waitForFinished();
  EXPECT_EQ(priceText(2), QStringLiteral("13|0|q2|1000|-"));

  priceRow(4, "2025-03-03", "9");
  InvestmentPricesCompanion withVolume = price("2025-03-03", "14");
  withVolume.volume = dec("300");
  upsertInvestmentPrice(*db, withVolume).waitForFinished();
  EXPECT_EQ(priceText(2), QStringLiteral("14|300|q2|1001|-")) << "the live row with the lower id";
  EXPECT_EQ(priceText(4), QStringLiteral("9|0|q4|5|-"));

  EXPECT_THROW(upsertInvestmentPrice(*db, {.investmentId = 1}).waitForFinished(), ArgumentError);
  EXPECT_THROW(upsertInvestmentPrice(*db, {.date = day("2025-03-03")}).waitForFinished(), ArgumentError);
}

TEST_F(Investments, ANewPriceTakesTheNaturalKeyOfItsInvestmentAndDay) {
  const QString random = nextRandomUid();
  upsertInvestmentPrice(*db, price("2025-03-04", "1")).waitForFinished();
  EXPECT_EQ(text("SELECT uid FROM investment_prices"), random);

  giveUidKey();
  QFuture<void> first = upsertInvestmentPrice(*db, price("2025-03-05", "1"));
  QFuture<void> second = upsertInvestmentPrice(*db, price("2025-03-05", "2"));
  first.waitForFinished();
  second.waitForFinished();
  EXPECT_EQ(text("SELECT uid || '|' || price FROM investment_prices WHERE date = ?",
                 {CalendarDayConverter::bound(day("2025-03-05"))}),
            priceUid(uidKey, QDate(2025, 3, 5), opaque(0x101)) + QStringLiteral("|2"));
  EXPECT_EQ(count("SELECT count(*) FROM investment_prices"), 2);
}

TEST_F(Investments, DeletingATradeTakesItsCashTransactionAlong) {
  const qint64 linked = addInvestmentTransactionRaw(*db, trade(10)).result();
  const qint64 bare = addInvestmentTransactionRaw(*db, trade(std::nullopt)).result();
  const qint64 toDeletedCash = addInvestmentTransactionRaw(*db, trade(11)).result();
  EXPECT_EQ(text("SELECT count || '|' || updated_at FROM investment_transactions WHERE id = ?", {linked}),
            QStringLiteral("10|1000"));
  EXPECT_EQ(investmentCashAmounts(*db).result(), (std::map<qint64, Decimal>{{linked, dec("1500.00")}}))
      << "a trade without cash, or with deleted cash, is absent";

  deleteInvestmentTransaction(*db, linked).waitForFinished();
  EXPECT_EQ(text("SELECT deleted_at FROM investment_transactions WHERE id = ?", {linked}), QStringLiteral("1001"));
  EXPECT_EQ(text("SELECT deleted_at FROM transactions WHERE id = 10"), QStringLiteral("1000"));
  EXPECT_TRUE(investmentCashAmounts(*db).result().empty());

  deleteInvestmentTransaction(*db, bare).waitForFinished();
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE deleted_at IS NULL"), 1);
  EXPECT_THROW(deleteInvestmentTransaction(*db, 99).waitForFinished(), InvestmentTransactionNotFound);
  (void)toDeletedCash;
}

TEST_F(Investments, TheListsOfPricesAndTradesAreLiveAndDated) {
  testsupport::ensureApplication();
  priceRow(1, "2025-03-03", "1");
  priceRow(2, "2025-03-05", "2");
  priceRow(3, "2025-03-07", "3", 4);
  exec(QStringLiteral("INSERT INTO investment_transactions (id, investment_id, account_id, date, type, uid, "
                      "updated_at, deleted_at) VALUES (1, 1, 1, ?, 1, 'x1', 1, NULL), (2, 1, 1, ?, 1, 'x2', 1, NULL), "
                      "(3, 1, 1, ?, 1, 'x3', 1, 9)"),
       {CalendarDayConverter::bound(day("2025-02-01")), CalendarDayConverter::bound(day("2025-01-01")),
        CalendarDayConverter::bound(day("2024-01-01"))});
  testing::Recording<std::vector<InvestmentPrice>> prices;
  testing::Recording<std::vector<InvestmentTransaction>> trades;
  const WatchSubscription a = watchAllInvestmentPrices(*db).subscribe(prices.handlers());
  const WatchSubscription b = watchAllInvestmentTransactions(*db).subscribe(trades.handlers());
  testing::settleWatches(*db);
  ASSERT_EQ(prices.values.size(), 1U);
  ASSERT_EQ(trades.values.size(), 1U);
  std::vector<qint64> ids;
  for (const InvestmentPrice& p : prices.values[0]) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<qint64>{2, 1}));
  ids.clear();
  for (const InvestmentTransaction& t : trades.values[0]) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<qint64>{2, 1}));
}

}  // namespace
}  // namespace pv
