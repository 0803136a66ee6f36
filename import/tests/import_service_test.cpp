#include "import/legacy/import_service.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/migration/seeding.h"
#include "database/tests/database_doubles.h"
#include "database/tests/qt_printing.h"
#include "database/tests/repair_test_support.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::mapped;

class ImportServiceTest : public ::testing::Test {
 protected:
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }
  std::optional<QString> setting(const QString& key) { return db->getSetting(key).result(); }
  ImportResult run(const std::string& json) {
    return service.run(std::make_shared<const ImportPlan>(mapped(json))).result();
  }

  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  ImportService service{*db};
};

constexpr const char* kGuid = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";

TEST_F(ImportServiceTest, WritesThePlanWithItsSettingsInOneRun) {
  seedCurrencyIfNone(*db).waitForFinished();  // USD, as a new document has
  const ImportResult result = run(R"json({
    "Currencies": [{"ID": 1, "Name": "usd ", "Symbol": "$"}, {"ID": 2, "Name": "Dinar (KWD)"}, {"ID": 3, "Name": "Zork (ZZZ)"}],
    "UserSettings": {"CurrencyID": 2, "FiscalYearMonth": 2, "FiscalYearDay": 31},
    "Banks": [{"ID": 1, "Name": "B", "Address": "  ", "Comment": "  "}],
    "Accounts": [{"ID": 1, "Name": "A", "CurrencyID": 2, "BankID": 1, "HideReconciled": true, "UID": "0f8fad5b-d9cb-469f-a165-70867728950e"},
                 {"ID": 2, "Name": "B", "CurrencyID": 1, "UID": "0F8FAD5BD9CB469FA16570867728950E"}],
    "ExchangeRates": [{"SourceCurrencyID": 3, "TargetCurrencyID": 1, "Rate": 2, "Date": "2024-03-01"}],
    "Payees": [{"ID": 1, "Name": "P", "UID": "0f8fad5b-d9cb-469f-a165-70867728950e"}],
    "Categories": [{"ID": 1, "Name": "C", "VAT": 0}, {"ID": 2, "Name": "D", "VAT": 7.5}],
    "Tags": [{"ID": 1, "Name": "T"}],
    "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": -30, "Tags": [{"TagID": 1}, {"TagID": 9}],
                      "Splits": [{"CategoryID": 1, "Amount": -10}, {"CategoryID": 2, "Amount": -15}, {"CategoryID": 1, "Amount": -5}]}],
    "Bills": [{"ID": 1, "AccountID": 1, "Amount": 5, "Type": 2, "NextDate": "2024-04-01"},
              {"ID": 2, "AccountID": 99, "Amount": 5, "Type": 2, "NextDate": "2024-04-01"}]
  })json");
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.message, std::nullopt);
  ASSERT_TRUE(result.report.has_value());

  // usd maps to the USD seeded at creation, unchanged; the others get the
  // world table's digits, or 2.
  EXPECT_EQ(rows(u"SELECT code, name, decimal_places FROM currencies ORDER BY id"_s),
            (QStringList{u"'USD'|'US Dollar'|2"_s, u"'KWD'|'Dinar (KWD)'|3"_s, u"'ZZZ'|'Zork (ZZZ)'|2"_s}));
  EXPECT_EQ(rows(u"SELECT count(*) FROM exchange_rates"_s), QStringList{u"1"_s});
  EXPECT_EQ(setting(u"reports.fiscalYearStart"_s), u"02-28"_s);
  EXPECT_EQ(setting(u"document.defaultCurrencyId"_s),
            rows(u"SELECT id FROM currencies WHERE code = 'KWD'"_s).value(0));
  EXPECT_EQ(rows(u"SELECT address, comment FROM banks"_s), QStringList{u"'  '|NULL"_s});
  // A GUID is stored as 32 lower-case digits; the same uid again in the
  // table takes a fresh one, in another table it is used again.
  const QString uid = u"0f8fad5bd9cb469fa16570867728950e"_s;
  const QStringList accounts = rows(u"SELECT uid FROM accounts ORDER BY id"_s);
  ASSERT_EQ(accounts.size(), 2);
  EXPECT_EQ(accounts[0], u"'"_s + uid + u"'"_s);
  EXPECT_NE(accounts[1], accounts[0]);
  EXPECT_EQ(rows(u"SELECT uid FROM payees"_s), QStringList{u"'"_s + uid + u"'"_s});
  EXPECT_EQ(setting(u"register.hideReconciled."_s + uid), u"true"_s);
  EXPECT_EQ(rows(u"SELECT name, vat FROM categories ORDER BY id"_s), (QStringList{u"'C'|NULL"_s, u"'D'|'7.5'"_s}));
  EXPECT_EQ(rows(u"SELECT count(*) FROM transactions"_s), QStringList{u"1"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM transaction_splits"_s), QStringList{u"3"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM transaction_tags"_s), QStringList{u"1"_s});
  // One schedule, in the new portfolio "Main".
  EXPECT_EQ(rows(u"SELECT p.name FROM scheduled_transactions s JOIN portfolios p ON p.id = s.portfolio_id"_s),
            QStringList{u"'Main'"_s});
  EXPECT_EQ(setting(u"legacy_import_reader_v"_s), u"2"_s);
  EXPECT_TRUE(setting(u"legacy_import_payload_v1"_s).has_value());
  EXPECT_EQ(setting(u"legacy_import_report_v1"_s), encodeImportReport(*result.report));
}

TEST_F(ImportServiceTest, ATradeInAnotherCurrencyBooksItsCashUnconvertedWithoutAUsableRate) {
  // Buys of 2 at 10: in euros with no rate known, and in pounds at a rate
  // that makes the cash round to nothing in dollars.
  ASSERT_TRUE(run(R"json({
    "Currencies": [{"ID": 1, "Name": "US Dollar (USD)"}, {"ID": 2, "Name": "Euro (EUR)"}, {"ID": 3, "Name": "Pound (GBP)"}],
    "ExchangeRates": [{"SourceCurrencyID": 3, "TargetCurrencyID": 1, "Rate": 0.0001, "Date": "2024-03-01"}],
    "Accounts": [{"ID": 1, "Name": "Broker", "CurrencyID": 1}],
    "Investments": [{"ID": 1, "Name": "E", "Symbol": "EEE", "CurrencyID": 2}, {"ID": 2, "Name": "G", "Symbol": "GGG", "CurrencyID": 3}],
    "Transactions": [
      {"ID": 1, "AccountID": 1, "Date": "2024-03-04", "ExtType": 1, "InvestmentTransaction": {"Type": 1, "InvestmentID": 1, "Count": 2, "Price": 10}},
      {"ID": 2, "AccountID": 1, "Date": "2024-03-05", "ExtType": 1, "InvestmentTransaction": {"Type": 1, "InvestmentID": 2, "Count": 2, "Price": 10}}]
  })json")
                  .success);
  EXPECT_EQ(rows(u"SELECT i.symbol, t.type, t.amount FROM investment_transactions it JOIN investments i ON "
                 "i.id = it.investment_id JOIN transactions t ON t.id = it.linked_transaction_id ORDER BY it.id"_s),
            (QStringList{u"'EEE'|2|'20'"_s, u"'GGG'|2|'20'"_s}));
}

TEST_F(ImportServiceTest, UidsThatAreNoGuidTakeAFreshOne) {
  const struct {
    const char* given;
    std::optional<QString> stored;
  } cases[] = {
      {kGuid, u"0f8fad5bd9cb469fa16570867728950e"_s},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", u"0f8fad5bd9cb469fa16570867728950e"_s},
      {"ABCDEF0123456789abcdef0123456789", u"abcdef0123456789abcdef0123456789"_s},
      {"{ABCDEF0123456789abcdef0123456789}", u"abcdef0123456789abcdef0123456789"_s},
      {"{0F8FAD5B-D9CB-469F-A165-70867728950E", std::nullopt},
      {"../../users/x", std::nullopt},
      {"a1", std::nullopt},
      {"0f8fad5bd9cb469fa16570867728950e ", std::nullopt},
      {"0f8fad5b-d9cb-469f-a165-70867728950", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(legacyRowUid(QString::fromUtf8(c.given)), c.stored) << c.given;

  ASSERT_TRUE(run(R"json({"Accounts": [{"ID": 1, "Name": "A", "UID": "x'; DROP TABLE accounts; --"}]})json").success);
  const QString stored = rows(u"SELECT uid FROM accounts"_s).value(0);
  EXPECT_EQ(stored.size(), 34) << stored.toStdString();  // a fresh uid between quotes
}

TEST_F(ImportServiceTest, RefusesADocumentWithAnAccountEvenInTheTrash) {
  exec(u"INSERT INTO accounts (name, updated_at, deleted_at) VALUES ('Old', 1, 2)"_s);
  EXPECT_FALSE(service.isEmptyDocument().result());
  const ImportResult result = run(R"json({"Currencies": [{"ID": 1, "Name": "Zork (ZZZ)"}], "Accounts": [{"ID": 1, "Name": "A"}]})json");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QString::fromUtf8(kImportNeedsEmptyDocument));
  EXPECT_EQ(result.report, std::nullopt);
  EXPECT_EQ(rows(u"SELECT count(*) FROM currencies WHERE code = 'ZZZ'"_s), QStringList{u"0"_s});
  EXPECT_EQ(setting(u"legacy_import_payload_v1"_s), std::nullopt);
}

TEST_F(ImportServiceTest, ALateFailureLeavesNothingOfTheRun) {
  // A transaction uid that a row outside the run already holds fails the
  // insert after currencies, accounts and payees were written.
  exec(u"INSERT INTO portfolios (id, name, updated_at) VALUES (2, 'Other', 1)"_s);
  exec(u"INSERT INTO tags (name, uid, updated_at) VALUES ('held', 'abcdef0123456789abcdef0123456789', 1)"_s);
  const auto plan = std::make_shared<const ImportPlan>(mapped(R"json({
    "Currencies": [{"ID": 1, "Name": "Zork (ZZZ)"}],
    "UserSettings": {"CurrencyID": 1, "FiscalYearMonth": 4, "FiscalYearDay": 6},
    "Accounts": [{"ID": 1, "Name": "A", "HideReconciled": true}],
    "Payees": [{"ID": 1, "Name": "P"}],
    "Tags": [{"ID": 1, "Name": "T", "UID": "ABCDEF0123456789ABCDEF0123456789"}]
  })json"));
  QFuture<ImportResult> running = service.run(plan);
  EXPECT_THROW(running.waitForFinished(), std::exception);
  for (const char* table : {"accounts", "payees"}) {
    EXPECT_EQ(rows(u"SELECT count(*) FROM "_s + QLatin1StringView(table)), QStringList{u"0"_s}) << table;
  }
  EXPECT_EQ(rows(u"SELECT count(*) FROM currencies WHERE code = 'ZZZ'"_s), QStringList{u"0"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM tags"_s), QStringList{u"1"_s});
  EXPECT_EQ(rows(u"SELECT count(*) FROM settings WHERE key LIKE 'legacy_import%' OR key LIKE 'register.%' "
                 "OR key = 'reports.fiscalYearStart' OR key = 'document.defaultCurrencyId'"_s),
            QStringList{u"0"_s});
}

TEST_F(ImportServiceTest, StoresTheReportCompactlyInKeyOrder) {
  CountMap imported;
  imported.set(u"accounts"_s, 1);
  EXPECT_EQ(encodeImportReport(ImportReport(imported, {}, {})),
            uR"json({"imported":{"accounts":1},"stashed":{},"warnings":[]})json"_s);
}

TEST(ParseLegacyExportTest, ChoosesTheReaderByTheFirstCharacter) {
  EXPECT_EQ(parseLegacyExport(u" \n{\"Accounts\": [{\"ID\": 1, \"Name\": \"A\"}]}"_s).accounts.size(), 1u);
  // A byte-order mark before "<" still chooses the XML reader.
  try {
    (void)parseLegacyExport(u"\uFEFF <notAnExport/>"_s);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), "The text is not valid JSON.");
  }
  EXPECT_THROW((void)parseLegacyExport(u"[1]"_s), std::exception);
}

}  // namespace
}  // namespace pv
