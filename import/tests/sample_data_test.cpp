#include "import/legacy/sample_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>

#include "app/state/catalog_source.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/testing/test_database.h"
#include "database/tests/database_doubles.h"
#include "database/tests/qt_printing.h"
#include "database/tests/repair_test_support.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;
using testing::mapped;

class TemplateSource final : public CatalogSource {
 public:
  explicit TemplateSource(QString text) : text_(std::move(text)) {}
  std::vector<BankCatalogEntry> searchBanks(const QString&, int) override { return {}; }
  std::optional<QString> sampleTemplateJson() override { return text_; }

 private:
  QString text_;
};

std::shared_ptr<CatalogSource> bundledSource() {
  return std::make_shared<BundledCatalogSource>(qEnvironmentVariable("PV_SOURCE_ASSETS"));
}

// The stored form of a calendar day: its 10:00 UTC.
QString storedDay(QDate day) {
  return QString::number(QDateTime(day, QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

constexpr const char* kSmallTemplate = R"json({
  "Currencies": [{"ID": 1, "Name": "US Dollar (USD)"}, {"ID": 2, "Name": "Euro (EUR)"}],
  "Accounts": [{"ID": 1, "Name": "Checking", "CurrencyID": 1}],
  "Payees": [{"ID": 1, "Name": "Netflix", "State": 2}],
  "Categories": [{"ID": 1, "Name": "Streaming", "FullName": "Entertainment:Streaming"}],
  "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": 10, "Comment": "latest"},
                   {"ID": 2, "AccountID": 1, "Date": "2024-01-30", "Type": 2, "Amount": 4, "Comment": "early"}],
  "Bills": [{"ID": 1, "AccountID": 1, "Amount": 5, "Type": 2, "NextDate": "2024-03-30", "Expression": "Balance(1)"}],
  "ExchangeRates": [{"SourceCurrencyID": 2, "TargetCurrencyID": 1, "Rate": 1.5, "Date": "2024-03-01"}]
})json";

TEST(RedateToTodayTest, MovesTransactionsAndBillsByWholeDaysAndDropsTheRest) {
  const ImportPlan plan = mapped(kSmallTemplate);
  ASSERT_EQ(plan.exchangeRates.size(), 1u);

  const ImportPlan moved = redateToToday(plan, QDate(2024, 3, 10));
  ASSERT_EQ(moved.transactions.size(), 2u);
  EXPECT_EQ(moved.transactions[0].date, QDate(2024, 3, 10));
  EXPECT_EQ(moved.transactions[1].date, QDate(2024, 2, 4));  // across the month end
  ASSERT_EQ(moved.bills.size(), 1u);
  EXPECT_EQ(moved.bills[0].nextDate, QDate(2024, 4, 4));
  EXPECT_EQ(moved.bills[0].legacyExpression, QString());
  EXPECT_EQ(moved.bills[0].amountFormula, std::nullopt);
  EXPECT_TRUE(moved.exchangeRates.empty());
  EXPECT_EQ(moved.accounts.size(), 1u);
  EXPECT_EQ(moved.stashPayload, plan.stashPayload);

  // Today itself: nothing moves and nothing is dropped.
  const ImportPlan same = redateToToday(plan, QDate(2024, 3, 5));
  EXPECT_EQ(same.transactions[1].date, QDate(2024, 1, 30));
  EXPECT_EQ(same.exchangeRates.size(), 1u);
  EXPECT_EQ(same.bills[0].legacyExpression, plan.bills[0].legacyExpression);
}

// One moment, 2024-03-11 03:30 UTC: 11 March in UTC, still 10 March in New
// York, the day its clocks went forward. The template's latest day lies
// before the change.
struct PinnedDay {
  const char* zone;
  QDate today;
};

class SampleLoadTest : public ::testing::TestWithParam<PinnedDay> {
 protected:
  SampleLoadTest() {
    const QDateTime pinned(QDate(2024, 3, 11), QTime(3, 30), QTimeZone::utc());
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(pinned)));
  }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }

  testing::ScopedLocalZone zone{GetParam().zone};
  QTemporaryDir folder;
  FakeClock clock;
  testing::RecordingBackupService backups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables{GetParam().zone};
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(
      QDir(folder.path()).filePath(u"doc.pvdb"_s),
      DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
};

TEST_P(SampleLoadTest, TodayIsTheLocalDayOfTheClock) {
  const QDate today = GetParam().today;
  ImportSampleLoader loader;
  const SampleLoadResult result =
      sampleLoadResultOf(loader.loadSampleData(*db, std::make_shared<TemplateSource>(QString::fromUtf8(kSmallTemplate))));
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(rows(u"SELECT date FROM transactions WHERE comment = 'latest'"_s), QStringList{storedDay(today)});
  EXPECT_EQ(rows(u"SELECT date FROM transactions WHERE comment = 'early'"_s),
            QStringList{storedDay(today.addDays(-35))});
  EXPECT_EQ(rows(u"SELECT next_date FROM scheduled_transactions"_s), QStringList{storedDay(today.addDays(25))});
  EXPECT_EQ(rows(u"SELECT DISTINCT p.date FROM investment_prices p JOIN investments i ON i.id = p.investment_id "
                 "WHERE i.symbol = 'AAPL' ORDER BY p.date"_s),
            (QStringList{storedDay(today.addDays(-14)), storedDay(today.addDays(-7)), storedDay(today)}));
  EXPECT_EQ(rows(u"SELECT date, rate FROM exchange_rates ORDER BY date"_s),
            (QStringList{storedDay(today.addDays(-30)) + u"|'1.0842'"_s, storedDay(today) + u"|'1.0918'"_s}));
}

INSTANTIATE_TEST_SUITE_P(Zones, SampleLoadTest,
                         ::testing::Values(PinnedDay{"UTC", QDate(2024, 3, 11)},
                                           PinnedDay{"America/New_York", QDate(2024, 3, 10)}));

class SampleSeedsTest : public ::testing::Test {
 protected:
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }

  testing::ScopedLocalZone zone{"UTC"};
  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  const QDate today{2024, 6, 20};
};

TEST_F(SampleSeedsTest, TheBundledSampleFillsAnEmptyDocument) {
  const ImportResult result = loadSampleData(*db, bundledSource(), today).result();
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(result.report->warnings(), QStringList()) << "the sample maps cleanly";
  EXPECT_EQ(rows(u"SELECT max(date) FROM transactions WHERE comment NOT LIKE '%AAPL%' AND comment NOT LIKE '%MSFT%' "
                 "AND id NOT IN (SELECT linked_transaction_id FROM investment_transactions)"_s),
            QStringList{storedDay(today)});
  EXPECT_EQ(rows(u"SELECT number, account_type, initial_balance FROM accounts WHERE name = 'Brokerage'"_s),
            QStringList{u"'BR-001'|"_s + QString::number(code(AccountType::investment)) + u"|'0'"_s});
  // Twelve securities, every one but VOO bought; every provider used.
  EXPECT_EQ(rows(u"SELECT count(*), count(DISTINCT quote_provider) FROM investments"_s), QStringList{u"12|10"_s});
  EXPECT_EQ(rows(u"SELECT i.symbol FROM investments i WHERE NOT EXISTS (SELECT 1 FROM investment_transactions t "
                 "WHERE t.investment_id = i.id)"_s),
            QStringList{u"'VOO'"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM investment_transactions"_s), QStringList{u"13"_s});
  QStringList aapl;
  for (const QString& price : rows(u"SELECT p.price FROM investment_prices p JOIN investments i ON i.id = "
                                   "p.investment_id WHERE i.symbol = 'AAPL' ORDER BY p.date"_s)) {
    aapl << Decimal::parse(price.mid(1, price.size() - 2).toStdString())->toString();
  }
  EXPECT_EQ(aapl, (QStringList{dec("193.44").toString(), dec("197.47").toString(), dec("201.5").toString()}));
  // The funding transfer from Checking, the rates, the payee defaults and
  // the reconciliations.
  EXPECT_EQ(rows(u"SELECT t.date, t.amount FROM transactions t JOIN accounts a ON a.id = t.account_id "
                 "WHERE a.name = 'Checking' AND t.type = 3 AND t.transfer_account_id = "
                 "(SELECT id FROM accounts WHERE name = 'Brokerage')"_s),
            QStringList{storedDay(today.addDays(-31)) + u"|'20000'"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM exchange_rates"_s), QStringList{u"2"_s});
  EXPECT_EQ(rows(u"SELECT p.name, c.name FROM payees p JOIN categories c ON c.id = p.default_category_id "
                 "WHERE p.name IN ('Netflix', 'Pacific Gas & Electric') ORDER BY p.name"_s),
            (QStringList{u"'Netflix'|'Entertainment:Streaming'"_s, u"'Pacific Gas & Electric'|'Utilities:Electric'"_s}));
  EXPECT_EQ(rows(u"SELECT date, ending_balance FROM reconciliations ORDER BY date"_s),
            (QStringList{storedDay(today.addDays(-60)) + u"|'3120.45'"_s, storedDay(today.addDays(-30)) + u"|'3684.12'"_s}));
  EXPECT_EQ(db->getSetting(u"legacy_import_reader_v"_s).result(), u"2"_s);
}

TEST_F(SampleSeedsTest, ADocumentWithAnAccountIsRefusedAndNothingIsSeeded) {
  exec(u"INSERT INTO accounts (name, updated_at) VALUES ('Mine', 1)"_s);
  const ImportResult result = loadSampleData(*db, bundledSource(), today).result();
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QString::fromUtf8(kImportNeedsEmptyDocument));
  EXPECT_EQ(rows(u"SELECT count(*) FROM accounts"_s), QStringList{u"1"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM investments"_s), QStringList{u"0"_s});
}

TEST_F(SampleSeedsTest, ATemplateTheReaderRefusesThrows) {
  EXPECT_THROW((void)loadSampleData(*db, std::make_shared<TemplateSource>(u"[]"_s), today), std::exception);
  EXPECT_EQ(rows(u"SELECT count(*) FROM accounts"_s), QStringList{u"0"_s});
}

}  // namespace
}  // namespace pv
