#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "import/legacy/legacy_format_error.h"
#include "import/legacy/pvk/pvk_conversion.h"
#include "import/testing/pvk_writer.h"

namespace pv {
namespace {

PvkRecord record(std::initializer_list<std::pair<std::string_view, PvkValue>> fields) {
  PvkRecord out;
  for (const auto& [name, value] : fields) out.set(name, value);
  return out;
}

void add(PvkStoreDocument& document, std::string_view entity, PvkRecord r) {
  const qint64 id = *r.get<qint64>("id");
  document.collection(entity).insert_or_assign(id, std::move(r));
}

// Accounts 1 and 2, payee 1, category 1, tag 1 and investment 1.
PvkStoreDocument baseDocument() {
  PvkStoreDocument document;
  add(document, "Account", record({{"id", qint64{1}}, {"name", QStringLiteral("Giro")}, {"currencyId", qint64{43}}}));
  add(document, "Account", record({{"id", qint64{2}}, {"name", QStringLiteral("Cash")}, {"currencyId", qint64{43}}}));
  add(document, "Payee", record({{"id", qint64{1}}, {"name", QStringLiteral("Shop")}}));
  add(document, "Category", record({{"id", qint64{1}}, {"fullName", QStringLiteral("Food:Groceries")}}));
  add(document, "Tag", record({{"id", qint64{1}}, {"name", QStringLiteral("trip")}}));
  add(document, "Investment", record({{"id", qint64{1}}, {"name", QStringLiteral("Fund")}}));
  return document;
}

PvkRecord transaction(qint64 type, double amount) {
  return record({{"id", qint64{1}},
                 {"accountId", qint64{1}},
                 {"date", PvkDate{2021, 5, 4}},
                 {"type", type},
                 {"amount", amount},
                 {"payeeId", qint64{1}},
                 {"categoryId", qint64{1}}});
}

PvkRecordList splits(std::initializer_list<double> amounts) {
  PvkRecordList out;
  for (const double a : amounts) out.push_back(record({{"amount", a}, {"categoryId", qint64{1}}}));
  return out;
}

PvkRead convert(const PvkStoreDocument& document, int entries = 55) {
  return convertPvkStore(testing::writePvkStore(document, entries));
}

const OrderedJson& firstOf(const PvkRead& read, const char* key) { return read.document.sourceMap().at(key).at(0); }

struct RepairCase {
  const char* what;
  PvkRecord transaction;
  const char* expected;  // the keys to compare, as JSON
};

TEST(PvkConversion, TransactionRepairs) {
  const auto with = [](PvkRecord r, std::initializer_list<std::pair<std::string_view, PvkValue>> more) {
    for (const auto& [name, value] : more) r.set(name, value);
    return r;
  };
  auto ownTransfer = splits({-30.0});
  ownTransfer[0].set("transferAccountId", qint64{1});
  auto missingTransfer = splits({-30.0});
  missingTransfer[0].set("transferAccountId", qint64{9});
  missingTransfer[0].set("categoryId", qint64{9});
  auto otherTransfer = splits({-30.0});
  otherTransfer[0].set("transferAccountId", qint64{2});
  auto ext = std::make_shared<PvkRecord>(record({{"investmentId", qint64{8}}, {"count", 2.0}}));
  auto goodExt = std::make_shared<PvkRecord>(record({{"investmentId", qint64{1}}, {"count", 2.0}, {"type", qint64{4}}}));
  const RepairCase cases[] = {
      {"spending stored positive", transaction(2, 50), R"({"Type": 2, "Amount": -50, "CategoryID": 1})"},
      {"income stored negative", transaction(1, -50), R"({"Type": 1, "Amount": 50})"},
      {"transfer stored negative", with(transaction(3, -50), {{"transferAmount", -45.0}}),
       R"({"Type": 3, "Amount": 50, "TransferAmount": 45, "PayeeID": 0})"},
      {"unknown type: sign rules see the stored type", transaction(7, -50), R"({"Type": 1, "Amount": -50})"},
      {"splits of the total's opposite sign are turned",
       with(transaction(2, -100), {{"splits", splits({60.0, 40.0})}}),
       R"({"CategoryID": 0, "Splits": [{"CategoryID": 1, "Amount": -60, "TransferAccountID": 0, "TransferAmount": 0},
                                       {"CategoryID": 1, "Amount": -40, "TransferAccountID": 0, "TransferAmount": 0}]})"},
      {"splits of the total's sign stay", with(transaction(2, -100), {{"splits", splits({-60.0, -40.0})}}),
       R"({"Splits": [{"CategoryID": 1, "Amount": -60, "TransferAccountID": 0},
                      {"CategoryID": 1, "Amount": -40, "TransferAccountID": 0}]})"},
      {"a split transfer to its own account", with(transaction(2, -30), {{"splits", ownTransfer}}),
       R"({"Splits": [{"CategoryID": 0, "Amount": -30, "TransferAccountID": 0}]})"},
      {"a split transfer to a missing account keeps its category",
       with(transaction(2, -30), {{"splits", missingTransfer}}),
       R"({"Splits": [{"CategoryID": 9, "Amount": -30, "TransferAccountID": 0}]})"},
      {"a split transfer to another account", with(transaction(2, -30), {{"splits", otherTransfer}}),
       R"({"Splits": [{"CategoryID": 1, "Amount": -30, "TransferAccountID": 2}]})"},
      {"amount below the threshold", transaction(1, 0.00000005), R"({"Amount": 0})"},
      {"amount at the threshold", transaction(1, 1e-7), R"({"Amount": 1e-07})"},
      {"missing payee, category and tag",
       with(transaction(2, -5), {{"payeeId", qint64{5}}, {"categoryId", qint64{6}}, {"tagIds", PvkIdList{7, 1, 8}}}),
       R"({"PayeeID": 0, "CategoryID": 0, "Tags": [{"TagID": 1}]})"},
      {"investment gone", with(transaction(2, -5), {{"extType", qint64{1}}, {"ext", ext}}), R"({"ExtType": 0})"},
      {"investment transaction", with(transaction(2, -5), {{"extType", qint64{1}}, {"ext", goodExt}}),
       R"({"ExtType": 1, "InvestmentTransaction": {"Type": 4, "InvestmentID": 1, "Count": 2, "Price": 0,
           "Commission": 0, "Dividend": 0}})"},
      {"infinite amount", transaction(1, std::numeric_limits<double>::infinity()), R"({"Amount": 0})"},
  };
  for (const RepairCase& c : cases) {
    PvkStoreDocument document = baseDocument();
    add(document, "Transaction", c.transaction);
    const OrderedJson item = firstOf(convert(document), "Transactions");
    const OrderedJson expected = nlohmann::ordered_json::parse(c.expected);
    for (const auto& [key, value] : expected.items()) {
      ASSERT_TRUE(item.contains(key)) << c.what << ": " << key;
      if (key == "Splits") {
        ASSERT_EQ(item[key].size(), value.size()) << c.what;
        for (std::size_t i = 0; i < value.size(); ++i) {
          for (const auto& [splitKey, splitValue] : value[i].items()) {
            EXPECT_EQ(item[key][i][splitKey], splitValue) << c.what << ": split " << i << " " << splitKey;
          }
        }
      } else {
        EXPECT_EQ(item[key], value) << c.what << ": " << key;
      }
    }
    EXPECT_FALSE(c.expected == std::string_view("{\"ExtType\": 0}") && item.contains("InvestmentTransaction"));
  }
}

TEST(PvkConversion, KeysOfTheOtherRecords) {
  PvkStoreDocument document = baseDocument();
  document.collection("Account").at(1).set("initialBalance", std::numeric_limits<double>::infinity());
  document.collection("Account").at(1).set("uid", QStringLiteral("00112233445566778899aabbccddeeff"));
  document.collection("Account").at(2).set("currencyId", qint64{139});
  add(document, "Account", record({{"id", qint64{3}}, {"currencyId", qint64{140}}, {"initialBalance", 0.1 + 0.2}}));
  auto txn = std::make_shared<PvkRecord>(
      record({{"type", qint64{2}}, {"amount", 20.0}, {"status", qint64{2}}, {"accountId", qint64{1}}}));
  add(document, "Bill", record({{"id", qint64{4}}, {"nextDate", PvkDate{2024, 2, 29}}, {"txn", txn}}));
  PvkRecord limits;
  limits.set("limits", PvkRecordList{record({{"year", qint64{2021}}, {"month", qint64{3}}, {"categoryId", qint64{1}},
                                             {"limit", 12.0}})});
  document.singles.emplace("budget.limits", std::move(limits));
  document.singles.emplace("user.fiscalYear", record({{"fiscalYearMonth", qint64{4}}, {"fiscalYearDay", qint64{6}}}));
  document.rates.push_back(record({{"sourceCurrencyId", qint64{200}}, {"targetCurrencyId", qint64{43}},
                                   {"rate", 1.25}, {"date", PvkDate{2020, 12, 31}}}));
  add(document, "Transaction", record({{"id", qint64{1}}, {"date", PvkDate{1971, 1, 1}}}));
  add(document, "Transaction", record({{"id", qint64{2}}, {"date", PvkDate{1971, 1, 1}}}));

  const PvkRead read = convert(document);
  const OrderedJson& map = read.document.sourceMap();
  const OrderedJson& giro = map["Accounts"][0];
  EXPECT_EQ(giro["UID"], "33221100-5544-7766-8899-aabbccddeeff");
  EXPECT_EQ(giro["InitialBalance"], 0);
  EXPECT_EQ(map["Accounts"][2]["InitialBalance"], 0.3);
  EXPECT_EQ(map["Categories"][0]["Name"], "Food");
  EXPECT_EQ(map["Categories"][0]["FullName"], "Food:Groceries");
  EXPECT_EQ(map["BudgetLimits"][0]["Month"], "2021-03-01");
  EXPECT_EQ(map["Bills"][0]["NextDate"], "2024-02-29");
  EXPECT_EQ(map["Bills"][0]["Status"], 0);
  EXPECT_EQ(map["Bills"][0]["Amount"], -20);
  EXPECT_FALSE(map["Bills"][0].contains("Splits"));
  EXPECT_EQ(map["Currencies"].size(), 183u);
  EXPECT_EQ(map["ExchangeRates"][0]["UID"], "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(map["ExchangeRates"][0]["Date"], "2020-12-31");
  EXPECT_EQ(map["UserSettings"].dump(), R"({"CurrencyID":0,"HomeAccountID":0,"HomeScreen":0,"FiscalYearDay":6,"FiscalYearMonth":4})");
  EXPECT_EQ(map["Transactions"][0]["FITID"], "");
  EXPECT_EQ(map["Transactions"][0]["Links"], OrderedJson::array());
  EXPECT_EQ(map["Investments"][0]["Prices"], OrderedJson::array());

  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Accounts", "Transactions", "Payees", "Categories", "BudgetLimits", "Bills",
                                            "Currencies", "Investments", "Banks", "AccountGroups", "ExchangeRates",
                                            "Tags", "ImportRules", "FavoriteReports", "TransactionCategories",
                                            "Receipts", "UserSettings"}));
  EXPECT_EQ(read.report.currencyIdsToConfirm, (std::vector<qint64>{139, 200}));
  EXPECT_EQ(read.report.placeholderDates, 2);
  EXPECT_EQ(read.document.fiscalYearMonth(), 4);
  EXPECT_EQ(read.document.bills.size(), 1u);
}

struct ReportCase {
  const char* what;
  int entries;
  std::optional<PvkStoreProblem> problem;
  int entry;
  const char* report;
};

TEST(PvkConversion, TheReadReportAndTooOldStores) {
  const ReportCase cases[] = {
      {"ended at entry 28", 27, PvkStoreProblem::tooOld, 28, ""},
      {"ended at entry 29", 28, std::nullopt, 0,
       "PvkReadReport(28/55 entries, ended at 29, PvkPvoLayout.current, 1 currency ids to confirm)"},
      {"complete", 55, std::nullopt, 0,
       "PvkReadReport(55/55 entries, ended at null, PvkPvoLayout.current, 1 currency ids to confirm)"},
  };
  for (const ReportCase& c : cases) {
    PvkStoreDocument document = baseDocument();
    document.collection("Account").at(2).set("currencyId", qint64{1});
    add(document, "Transaction", transaction(1, 5));
    try {
      const PvkRead read = convert(document, c.entries);
      EXPECT_FALSE(c.problem) << c.what;
      EXPECT_EQ(read.report.toString(), QString::fromUtf8(c.report)) << c.what;
    } catch (const PvkStoreException& e) {
      ASSERT_EQ(c.problem, e.problem()) << c.what;
      EXPECT_EQ(e.entry(), c.entry) << c.what;
    }
  }
  EXPECT_EQ(PvkStoreException(28, 0, PvkStoreProblem::tooOld).message(),
            "The Brackel file was saved by a version too old to read (its data ends at entry 28, before the dates "
            "this reader needs).");
}

TEST(PvkConversion, ADateThatIsNotPackedFailsAtEntry28) {
  for (const char* entity : {"Transaction", "Bill"}) {
    PvkStoreDocument document = baseDocument();
    add(document, entity, record({{"id", qint64{1}}, {"date", qint64{12345}}, {"nextDate", qint64{12345}}}));
    const QByteArray store = testing::writePvkStore(document, 55);
    const PvkStoreWalk walk = readStore(store);
    try {
      (void)convertPvkWalk(readStore(store));
      ADD_FAILURE() << entity << " converted";
    } catch (const PvkStoreException& e) {
      EXPECT_EQ(e.problem(), PvkStoreProblem::badDate) << entity;
      EXPECT_EQ(e.entry(), 28) << entity;
      EXPECT_EQ(e.position(), walk.entryEnds[26]) << entity;
    }
  }
}

TEST(PvkConversion, NumbersAsSixteenDigitText) {
  const std::pair<double, const char*> cases[] = {
      {1234567.1, "1234567.1"}, {0.00001, "1e-05"},   {0.0001, "0.0001"},  {1e17, "1e+17"},
      {0.1 + 0.2, "0.3"},       {12.0, "12"},         {0.0, "0"},          {-0.0, "-0"},
      {-2.5, "-2.5"},           {1e15, "1000000000000000"}, {1e16, "1e+16"},{123456789012345.6, "123456789012345.6"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(formatG16(x), text) << text;
  EXPECT_TRUE(pvkDoubleToJson(12.0).is_number_integer());
  EXPECT_TRUE(pvkDoubleToJson(-0.0).is_number_integer());
  EXPECT_EQ(pvkDoubleToJson(0.1 + 0.2), OrderedJson(0.3));
  EXPECT_EQ(pvkGuidText(QStringLiteral("00112233445566778899AABBCCDDEEFF")),
            QStringLiteral("33221100-5544-7766-8899-aabbccddeeff"));
}

// A German locale for the C library: the system's, or one compiled for the test.
bool useGermanNumbers(const QTemporaryDir& dir) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return true;
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"),
                                                QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                dir.filePath(QStringLiteral("de_DE.UTF-8"))});
  if (!localedef.waitForFinished(60000)) return false;
  setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
  const bool set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return set;
}

TEST(PvkConversion, NumbersIgnoreTheProcessLocale) {
  QTemporaryDir dir;
  if (!useGermanNumbers(dir)) GTEST_SKIP() << "no German locale to be had";
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.16g", 2.5);
  EXPECT_STREQ(printed, "2,5");  // the locale took hold
  EXPECT_EQ(formatG16(2.5), "2.5");
  EXPECT_EQ(pvkDoubleToJson(1234567.1), OrderedJson(1234567.1));
  std::setlocale(LC_NUMERIC, "C");
}

TEST(PvkConversion, ReadsAWholeFile) {
  PvkStoreDocument document = baseDocument();
  add(document, "Transaction", transaction(2, -12.34));
  testing::PvkFileRecipe recipe;
  recipe.store = testing::writePvkStore(document, 55);
  recipe.password = QStringLiteral("sesame");
  const QByteArray file = testing::writePvkFile(recipe);
  const PvkRead read = readLegacyPvk(file, PvkSecrets(QStringView(u"sesame"), std::nullopt),
                                     QStringView(testing::kTestKeyPrefix));
  ASSERT_EQ(read.document.transactions.size(), 1u);
  EXPECT_EQ(read.document.transactions[0].amount.toString(), QStringLiteral("-12.34"));
  EXPECT_EQ(read.document.accounts.size(), 2u);
  EXPECT_EQ(read.report.entriesRead, 55);
  EXPECT_THROW((void)readLegacyPvk(file, PvkSecrets(), QStringView(testing::kTestKeyPrefix)), PvkException);
}

}  // namespace
}  // namespace pv
