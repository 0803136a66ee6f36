#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_json.h"
#include "import/tests/reader_test_values.h"

namespace pv {
namespace {

using testsupport::dec;

LegacyDocument read(const std::string& json) { return readLegacyJson(QString::fromStdString(json)); }

// The one record of a list, its object's members given as JSON text.
template <class Record>
Record only(const std::string& list, const std::string& members, std::vector<Record> LegacyDocument::*field) {
  const LegacyDocument doc = read("{\"" + list + "\":[{" + members + "}]}");
  const std::vector<Record>& records = doc.*field;
  if (records.size() != 1) throw std::runtime_error("expected one record in " + list);
  return records.front();
}

LegacyAccount account(const std::string& members) { return only("Accounts", members, &LegacyDocument::accounts); }
LegacyTransaction transaction(const std::string& members) {
  return only("Transactions", members, &LegacyDocument::transactions);
}
LegacyBill bill(const std::string& members) { return only("Bills", members, &LegacyDocument::bills); }

// The message of the format error a text raises, or "" when it reads.
std::string formatError(const std::string& json) {
  try {
    (void)read(json);
    return {};
  } catch (const LegacyFormatError& e) {
    return e.what();
  }
}

TEST(ReadLegacyJson, AnEmptyObjectIsAnEmptyDocument) {
  const LegacyDocument doc = read("{}");
  EXPECT_TRUE(doc.currencies.empty() && doc.accountGroups.empty() && doc.accounts.empty() && doc.payees.empty() &&
              doc.categories.empty() && doc.transactions.empty() && doc.exchangeRates.empty() &&
              doc.banks.empty() && doc.tags.empty() && doc.bills.empty() && doc.investments.empty() &&
              doc.budgetLimits.empty());
  EXPECT_TRUE(doc.importRules().is_array() && doc.importRules().empty());
  EXPECT_TRUE(doc.favouriteReports().is_array() && doc.transactionCategories().is_array() &&
              doc.receipts().is_array());
  EXPECT_TRUE(doc.userSettings().is_object() && doc.userSettings().empty());
  EXPECT_EQ(doc.baseCurrencyId, std::nullopt);
  EXPECT_EQ(doc.fiscalYearMonth(), std::nullopt);
  EXPECT_EQ(doc.fiscalYearDay(), std::nullopt);
}

TEST(ReadLegacyJson, RefusesTextsThatAreNoExport) {
  struct Case {
    const char* text;
    bool topLevel;  // the export's own message, else the decoder's
  };
  const Case cases[] = {{"[]", true},  {"42", true},   {"null", true},         {"\"{}\"", true},
                        {"{", false},  {"", false},    {"{} x", false},
                        {"{\"ID\":1e999}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = formatError(c.text);
    if (c.topLevel) {
      EXPECT_EQ(message, "Not an Pennyvane JSON export (expected a top-level object).");
    } else {
      EXPECT_EQ(message, "The text is not valid JSON.");
    }
    EXPECT_EQ(readKeptExport(QString::fromUtf8(c.text)), std::nullopt);
  }
}

TEST(ReadKeptExport, ReadsOnlyACopyThatOpensWithABrace) {
  EXPECT_TRUE(readKeptExport(QStringLiteral(" \n\r\t{\"Accounts\":[{}]}")).has_value());
  EXPECT_EQ(readKeptExport(QStringLiteral("  <Export/>")), std::nullopt);
  EXPECT_EQ(readKeptExport(QString()), std::nullopt);
  // The mark passes the first-character test, but JSON has no such space.
  EXPECT_EQ(readKeptExport(QStringLiteral(u"\uFEFF{}")), std::nullopt);
  EXPECT_THROW((void)readLegacyJson(QStringLiteral(u"\uFEFF{}")), LegacyFormatError);
  // A copy that fails for a value is none too, not an error.
  EXPECT_EQ(readKeptExport(QStringLiteral("{\"Tags\":[{\"ID\":1e300}]}")), std::nullopt);
}

TEST(ReadLegacyJson, ListsKeepOnlyTheirObjects) {
  EXPECT_TRUE(read(R"({"Accounts":{"ID":1}})").accounts.empty());
  const LegacyDocument doc = read(R"({"Accounts":[1,"text",{"ID":5},null,[{}]]})");
  ASSERT_EQ(doc.accounts.size(), 1u);
  EXPECT_EQ(doc.accounts[0].id, 5);
}

TEST(ReadLegacyJson, WholeNumbersAndReferences) {
  struct Case {
    const char* value;
    std::optional<qint64> id;
  };
  const Case cases[] = {
      {"12", 12},
      {"\"12\"", 12},
      {"12.9", 12},
      {"-3.7", -3},
      {"\"-3\"", -3},
      {"\"+4\"", 4},
      {"\"12.0\"", std::nullopt},
      {"\"12.5\"", std::nullopt},
      {"\"2.0\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\" 12\"", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[12]", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775808.0", INT64_MIN},
      {"\"9223372036854775808\"", std::nullopt},
      {"1e18", 1000000000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(account(std::string("\"ID\":") + c.value).id, c.id);
  }
  EXPECT_EQ(account("").id, std::nullopt);
  EXPECT_EQ(account(R"("CurrencyID":0)").currencyId, std::nullopt);
  EXPECT_EQ(account(R"("CurrencyID":"0")").currencyId, std::nullopt);
  EXPECT_EQ(account(R"("CurrencyID":0.5)").currencyId, std::nullopt);
  EXPECT_EQ(account(R"("BankID":"7")").bankId, 7);
  EXPECT_EQ(transaction(R"("AccountID":0)").accountId, 0);
  EXPECT_EQ(transaction(R"("AccountID":"x")").accountId, std::nullopt);
}

// Such a number has no 64-bit whole part; casting it would be undefined.
TEST(ReadLegacyJson, ANumberWithNoWholePartFailsTheRead) {
  const std::string outOfRange = "A whole number in the export is out of range.";
  for (const char* json : {R"({"Accounts":[{"ID":1e300}]})", R"({"Accounts":[{"ID":-1e300}]})",
                           R"({"Accounts":[{"ID":9223372036854775808.0}]})",
                           R"({"Accounts":[{"ID":18446744073709551615}]})",
                           R"({"Transactions":[{"Tags":[{"TagID":1e300}]}]})",
                           R"({"Tags":[{"Color":1e19}]})", R"({"UserSettings":{"FiscalYearMonth":1e300}})"}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(formatError(json), outOfRange);
    EXPECT_EQ(readKeptExport(QString::fromUtf8(json)), std::nullopt);
  }
  // Under a key that is no whole number the same value is only a value.
  EXPECT_EQ(account(R"("Name":1e300)").name, QStringLiteral("1e+300"));
  EXPECT_EQ(account(R"("Limit":1e300)").limit, dec("1e300"));
}

TEST(ReadLegacyJson, Amounts) {
  struct Case {
    const char* value;
    const char* amount;
  };
  const Case cases[] = {
      {"\"-12.50\"", "-12.5"}, {"0.1", "0.1"},     {"\"12,50\"", "0"},  {"\" 7 \"", "7"},
      {"\"1e3\"", "1000"},     {"\"2.5E-2\"", "0.025"}, {"\"+3\"", "3"}, {"\".5\"", "0"},
      {"\"5.\"", "0"},         {"\"$5\"", "0"},     {"\"1,000\"", "0"}, {"\"\"", "0"},
      {"null", "0"},           {"2.0", "2"},        {"true", "0"},      {"123456789012345678901234567890", "1.2345678901234568e29"},
      {"\"123456789012345678901234567890.5\"", "123456789012345678901234567890.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(transaction(std::string("\"Amount\":") + c.value).amount, dec(c.amount));
  }
  EXPECT_EQ(transaction("").amount, Decimal());

  struct OptionalCase {
    const char* value;
    std::optional<Decimal> amount;
  };
  const OptionalCase optional[] = {
      {"\"\"", std::nullopt}, {"\"abc\"", std::nullopt}, {"null", std::nullopt},
      {"\"0\"", Decimal()},   {"-4.25", dec("-4.25")},
  };
  for (const OptionalCase& c : optional) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(transaction(std::string("\"TransferAmount\":") + c.value).transferAmount, c.amount);
  }
  EXPECT_EQ(transaction("").transferAmount, std::nullopt);
}

TEST(ReadLegacyJson, Flags) {
  struct Case {
    const char* value;
    bool closed;
  };
  const Case cases[] = {{"true", true},      {"\"TRUE \"", true}, {"\"1\"", true},  {"1", true},
                        {"1.0", true},       {"\" True\\n\"", true}, {"\"yes\"", false}, {"2", false},
                        {"0", false},        {"false", false},   {"\"false\"", false}, {"null", false},
                        {"[true]", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(account(std::string("\"Closed\":") + c.value).closed, c.closed);
  }
  EXPECT_FALSE(account("").closed);
}

TEST(ReadLegacyJson, Dates) {
  struct Case {
    const char* value;
    QDate date;
  };
  const QDate epoch(1970, 1, 1);
  const Case cases[] = {
      {"\"2024-03-05T14:30:00\"", QDate(2024, 3, 5)},
      {"\"2024-3-5\"", QDate(2024, 3, 5)},
      {"\"2023-02-30\"", QDate(2023, 3, 2)},
      {"\"2023-13-01\"", QDate(2024, 1, 1)},
      {"\"2024-03-00\"", QDate(2024, 2, 29)},
      {"\"2024-00-10\"", QDate(2023, 12, 10)},
      {"\"2000-1-400\"", QDate(2001, 2, 3)},
      {"\"2024-+3-05\"", QDate(2024, 3, 5)},
      {"\"999999-1-1\"", QDate(999999, 1, 1)},
      {"\"1-999999-1\"", QDate(83334, 3, 1)},
      {"\"05/03/2024\"", epoch},
      {"20240305", epoch},
      {"\"2024-03\"", epoch},
      {"\"2024-03-05-01\"", QDate(2024, 3, 5)},
      {"\"2024-3-5-1\"", epoch},
      {"\"-2024-03-05\"", epoch},
      {"\"2024-03-x5\"", epoch},
      {"\"2024-03-\"", epoch},
      {"\"\"", epoch},
      {"null", epoch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(transaction(std::string("\"Date\":") + c.value).date, c.date);
  }
  EXPECT_EQ(transaction("").date, epoch);

  const auto rateDate = [](const std::string& members) {
    return only("ExchangeRates", members, &LegacyDocument::exchangeRates).date;
  };
  EXPECT_EQ(rateDate(""), std::nullopt);
  EXPECT_EQ(rateDate(R"("Date":null)"), std::nullopt);
  EXPECT_EQ(rateDate(R"("Date":"")"), std::nullopt);
  EXPECT_EQ(rateDate(R"("Date":"soon")"), epoch);
  EXPECT_EQ(rateDate(R"("Date":"2022-12-31")"), QDate(2022, 12, 31));
}

TEST(ReadLegacyJson, TextsAndUids) {
  struct Case {
    const char* value;
    const char16_t* text;
  };
  const Case cases[] = {{"\"Rent\"", u"Rent"}, {"1.5", u"1.5"},     {"12", u"12"},       {"2.0", u"2.0"},
                        {"-0.0", u"-0.0"},     {"true", u"true"},   {"null", u""},       {"[1,\"a\"]", u"[1,\"a\"]"},
                        {"{\"b\":2}", u"{\"b\":2}"}, {"\"caf\\u00e9\"", u"caf\u00E9"}, {"1e21", u"1e+21"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(account(std::string("\"Comment\":") + c.value).comment, QString::fromUtf16(c.text));
  }
  EXPECT_EQ(account("").uid, std::nullopt);
  EXPECT_EQ(account(R"("UID":null)").uid, std::nullopt);
  EXPECT_EQ(account(R"("UID":12)").uid, QStringLiteral("12"));
  EXPECT_EQ(account(R"("UID":"")").uid, QString());
  EXPECT_EQ(account(R"("UID":" AbC ")").uid, QStringLiteral(" AbC "));
}

TEST(ReadLegacyJson, TagsAndTheirColour) {
  EXPECT_EQ(only("Tags", "", &LegacyDocument::tags).color, 4287137928);
  EXPECT_EQ(only("Tags", R"("Color":"16711680")", &LegacyDocument::tags).color, 16711680);
  EXPECT_EQ(transaction(R"("Tags":[{"TagID":3},{"TagID":"abc"},{"TagID":"7"},{}])").tagIds,
            (std::vector<qint64>{3, 7}));
  EXPECT_EQ(transaction(R"("Tags":[{"TagID":0},{"TagID":4.8},{"TagID":4},{"TagID":null},5,{"TagID":true}])").tagIds,
            (std::vector<qint64>{0, 4, 4}));
  EXPECT_EQ(bill(R"("Tags":[{"TagID":9}])").tagIds, (std::vector<qint64>{9}));
  EXPECT_TRUE(transaction(R"("Tags":{"TagID":9})").tagIds.empty());
}

TEST(ReadLegacyJson, BillsFallBackToTheirOlderKeys) {
  struct Case {
    const char* members;
    qint64 type;
    qint64 frequency;
  };
  const Case cases[] = {
      {"", 2, 4},
      {R"("Type":1)", 1, 4},
      {R"("TransactionType":3,"Type":1)", 3, 4},
      {R"("TransactionType":null,"Type":1)", 1, 4},
      {R"("TransactionType":"x","Type":1)", 2, 4},
      {R"("Frequency":null,"Period":6)", 2, 6},
      {R"("Frequency":5,"Period":6)", 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const LegacyBill b = bill(c.members);
    EXPECT_EQ(b.transactionType, c.type);
    EXPECT_EQ(b.frequency, c.frequency);
  }
  const LegacyBill b = bill(R"("Expression":"  1+2 ","TransferExpression":"\t3\n","Splits":[{"Expression":" 4 "}])");
  EXPECT_EQ(b.expression, QStringLiteral("1+2"));
  EXPECT_EQ(b.transferExpression, QStringLiteral("3"));
  ASSERT_EQ(b.splits.size(), 1u);
  EXPECT_EQ(b.splits[0].expression, QStringLiteral(" 4 "));
}

TEST(ReadLegacyJson, FiscalYearStartAndBaseCurrency) {
  struct Case {
    const char* settings;
    std::optional<int> month;
    std::optional<int> day;
  };
  const Case cases[] = {
      {R"({"FiscalYearMonth":4,"FiscalYearDay":"6"})", 4, 6},
      {R"({"FiscalYearMonth":2,"FiscalYearDay":31})", 2, 31},
      {R"({"FiscalYearMonth":12.7,"FiscalYearDay":1})", 12, 1},
      {R"({"FiscalYearMonth":13,"FiscalYearDay":1})", std::nullopt, std::nullopt},
      {R"({"FiscalYearMonth":0,"FiscalYearDay":1})", std::nullopt, std::nullopt},
      {R"({"FiscalYearMonth":3,"FiscalYearDay":32})", std::nullopt, std::nullopt},
      {R"({"FiscalYearMonth":3})", std::nullopt, std::nullopt},
      {R"({"FiscalYearDay":3})", std::nullopt, std::nullopt},
      {R"([{"FiscalYearMonth":4,"FiscalYearDay":6}])", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const LegacyDocument doc = read(std::string(R"({"UserSettings":)") + c.settings + "}");
    EXPECT_EQ(doc.fiscalYearMonth(), c.month);
    EXPECT_EQ(doc.fiscalYearDay(), c.day);
  }
  const LegacyDocument doc = read(R"({"UserSettings":{"CurrencyID":"3","Theme":"dark"}})");
  EXPECT_EQ(doc.baseCurrencyId, 3);
  EXPECT_EQ(doc.userSettings().dump(), R"({"CurrencyID":"3","Theme":"dark"})");
  EXPECT_EQ(read(R"({"UserSettings":{"CurrencyID":0}})").baseCurrencyId, std::nullopt);
  const LegacyDocument notAnObject = read(R"({"UserSettings":[1]})");
  EXPECT_TRUE(notAnObject.userSettings().is_object() && notAnObject.userSettings().empty());
}

TEST(ReadLegacyJson, APayeeWithoutAddressHasThirteenEmptyTexts) {
  for (const char* members : {R"("Name":"Shop")", R"("Address":"Main Street 1")", R"("Address":null)"}) {
    SCOPED_TRACE(members);
    const LegacyAddress a = only("Payees", members, &LegacyDocument::payees).address;
    for (const QString* text : {&a.street, &a.city, &a.state, &a.zip, &a.country, &a.homePhone, &a.workPhone,
                                &a.mobilePhone, &a.fax, &a.pager, &a.email, &a.webSite, &a.comment}) {
      EXPECT_TRUE(text->isEmpty());
    }
  }
}

TEST(ReadLegacyJson, KeepsTheSourceMapAsDecoded) {
  const std::string text =
      R"({"Zeta":1,"ImportRules":[{"Match":"ACME","Big":9007199254740993},2.0,null,"x"],)"
      R"("Alpha":{"b":1,"a":2},"Receipts":{"not":"a list"},"FavoriteReports":[[]],"TransactionCategories":[true]})";
  const LegacyDocument doc = read(text);
  // Keys keep their order, integers stay exact and a whole double stays one.
  EXPECT_EQ(doc.sourceMap().dump(), text);
  EXPECT_EQ(doc.importRules().dump(), R"([{"Match":"ACME","Big":9007199254740993},2.0,null,"x"])");
  EXPECT_EQ(doc.favouriteReports().dump(), "[[]]");
  EXPECT_EQ(doc.transactionCategories().dump(), "[true]");
  EXPECT_TRUE(doc.receipts().is_array() && doc.receipts().empty());
  // A copy shares the map.
  const LegacyDocument copy = doc;
  EXPECT_EQ(&copy.sourceMap(), &doc.sourceMap());
  EXPECT_EQ(&copy.importRules(), &doc.importRules());
}

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// Deep input overflowed the stack of the readers, the blanking and the writer.
TEST(ReadLegacyJson, RefusesNestingPastTheLimit) {
  // The top-level object is one level, the list under it a second.
  const std::string atLimit = R"({"Receipts":)" + nested(kLegacyNestingLimit - 1) + "}";
  EXPECT_EQ(read(atLimit).receipts().size(), 1u);
  const std::string message = "The export nests its lists and objects too deeply to read.";
  EXPECT_EQ(formatError(R"({"Receipts":)" + nested(kLegacyNestingLimit) + "}"), message);
  EXPECT_EQ(formatError(R"({"Accounts":[{"Comment":)" + nested(100000) + "}]}"), message);
  EXPECT_EQ(readKeptExport(QString::fromStdString(R"({"x":)" + nested(100000) + "}")), std::nullopt);
}

// Every key of every record, so that a misspelt key shows as a fallback.
TEST(ReadLegacyJson, ReadsEveryKeyOfEveryRecord) {
  const LegacyDocument doc = read(R"({
    "Currencies":[{"UID":"c1","ID":1,"Name":"Euro","Symbol":"€"}],
    "AccountGroups":[{"UID":"g1","ID":2,"Name":"Daily"}],
    "Accounts":[{"UID":"a1","ID":3,"Name":"Checking","Number":"DE12","CurrencyID":1,"BankID":4,"GroupID":2,
      "Closed":true,"InitialBalance":"100.10","Limit":-500,"Apr":"7.5","Comment":"main","HideReconciled":1,
      "SyncEnabled":true}],
    "Payees":[{"UID":"p1","ID":5,"Name":"Grocer","Comment":"corner","State":2,"Address":{"Street":"S","City":"C",
      "State":"St","Zip":"Z","Country":"Co","HomePhone":"H","WorkPhone":"W","MobilePhone":"M","Fax":"F",
      "Pager":"P","Email":"E","WebSite":"Web","Comment":"Cm"}}],
    "Categories":[{"UID":"k1","ID":6,"Name":"Food","FullName":"Living:Food","Comment":"eat","BudgetLimit":"250",
      "BudgetPeriod":3,"Code":"F1","VAT":"19","BudgetForSubcategories":true}],
    "Transactions":[{"UID":"t1","ID":7,"AccountID":3,"Date":"2024-01-31","Type":1,"PayeeID":5,"CategoryID":6,
      "Amount":"-42.5","Comment":"weekly","Status":2,"Number":"101","TransferNumber":"T9","TransferAccountID":8,
      "TransferAmount":"42.5","TransferStatus":1,"ExtType":4,
      "InvestmentTransaction":{"Type":3,"InvestmentID":11,"Count":"10","Price":"12.5","Commission":"1","Dividend":"0.5"},
      "Tags":[{"TagID":10}],
      "Splits":[{"CategoryID":6,"Amount":"-40","Comment":"food","TransferAccountID":8,"TransferAmount":"2",
        "TransferStatus":0,"Expression":"20*2","TransferExpression":"1+1"}]}],
    "ExchangeRates":[{"UID":"x1","SourceCurrencyID":1,"TargetCurrencyID":12,"Rate":"1.09","Date":"2024-02-01"}],
    "Banks":[{"UID":"b1","ID":4,"Name":"Bank","Address":"A","Phone":"Ph","WebAddress":"WA","BankNumber":"BN",
      "SwiftCode":"SW","TransferCode":"TC","Comment":"BC","FipID":1}],
    "Tags":[{"UID":"tg","ID":10,"Name":"Trip","Color":255}],
    "Bills":[{"ID":13,"Name":"Rent","AccountID":3,"PayeeID":5,"CategoryID":6,"Amount":"-900","TransactionType":1,
      "Frequency":5,"NextDate":"2024-03-01","Automatic":"true","Comment":"monthly","LeadDays":3,
      "TransferAccountID":8,"TransferAmount":"900","Expression":"900","TransferExpression":"-900",
      "Splits":[{"Amount":"-900"}],"Tags":[{"TagID":10}],"NumberOfPayments":12}],
    "Investments":[{"UID":"i1","ID":11,"Name":"Fund","Symbol":"FND","Type":2,"CurrencyID":1,"Comment":"ic",
      "Extractor":"quotes","DivideBy100":true,"AutoDownloadEnabled":"1",
      "Prices":[{"Date":"2024-02-02","Price":"1","Change":"2","Open":"3","Volume":"4","PE":"5","EPS":"6",
        "DivYield":"7","52WeekLow":"8","52WeekHigh":"9"}]}],
    "BudgetLimits":[{"CategoryID":6,"Month":"2024-02-15","Limit":"300"}],
    "UserSettings":{"CurrencyID":1}
  })");
  ASSERT_EQ(doc.currencies.size(), 1u);
  const LegacyCurrency& cur = doc.currencies[0];
  EXPECT_EQ(cur.uid, QStringLiteral("c1"));
  EXPECT_EQ(cur.id, 1);
  EXPECT_EQ(cur.name, QStringLiteral("Euro"));
  EXPECT_EQ(cur.symbol, QStringLiteral(u"\u20AC"));

  ASSERT_EQ(doc.accountGroups.size(), 1u);
  EXPECT_EQ(doc.accountGroups[0].uid, QStringLiteral("g1"));
  EXPECT_EQ(doc.accountGroups[0].id, 2);
  EXPECT_EQ(doc.accountGroups[0].name, QStringLiteral("Daily"));

  ASSERT_EQ(doc.accounts.size(), 1u);
  const LegacyAccount& a = doc.accounts[0];
  EXPECT_EQ(a.uid, QStringLiteral("a1"));
  EXPECT_EQ(a.id, 3);
  EXPECT_EQ(a.name, QStringLiteral("Checking"));
  EXPECT_EQ(a.number, QStringLiteral("DE12"));
  EXPECT_EQ(a.currencyId, 1);
  EXPECT_EQ(a.bankId, 4);
  EXPECT_EQ(a.groupId, 2);
  EXPECT_TRUE(a.closed);
  EXPECT_EQ(a.initialBalance, dec("100.1"));
  EXPECT_EQ(a.limit, dec("-500"));
  EXPECT_EQ(a.apr, dec("7.5"));
  EXPECT_EQ(a.comment, QStringLiteral("main"));
  EXPECT_TRUE(a.hideReconciled);

  ASSERT_EQ(doc.payees.size(), 1u);
  const LegacyPayee& p = doc.payees[0];
  EXPECT_EQ(p.uid, QStringLiteral("p1"));
  EXPECT_EQ(p.id, 5);
  EXPECT_EQ(p.name, QStringLiteral("Grocer"));
  EXPECT_EQ(p.comment, QStringLiteral("corner"));
  EXPECT_EQ(p.state, 2);
  const LegacyAddress& ad = p.address;
  EXPECT_EQ(QStringList({ad.street, ad.city, ad.state, ad.zip, ad.country, ad.homePhone, ad.workPhone,
                         ad.mobilePhone, ad.fax, ad.pager, ad.email, ad.webSite, ad.comment}),
            QStringList({"S", "C", "St", "Z", "Co", "H", "W", "M", "F", "P", "E", "Web", "Cm"}));

  ASSERT_EQ(doc.categories.size(), 1u);
  const LegacyCategory& k = doc.categories[0];
  EXPECT_EQ(k.uid, QStringLiteral("k1"));
  EXPECT_EQ(k.id, 6);
  EXPECT_EQ(k.name, QStringLiteral("Food"));
  EXPECT_EQ(k.fullName, QStringLiteral("Living:Food"));
  EXPECT_EQ(k.comment, QStringLiteral("eat"));
  EXPECT_EQ(k.budgetLimit, dec("250"));
  EXPECT_EQ(k.budgetPeriod, 3);
  EXPECT_EQ(k.code, QStringLiteral("F1"));
  EXPECT_EQ(k.vat, QStringLiteral("19"));

  ASSERT_EQ(doc.transactions.size(), 1u);
  const LegacyTransaction& t = doc.transactions[0];
  EXPECT_EQ(t.uid, QStringLiteral("t1"));
  EXPECT_EQ(t.id, 7);
  EXPECT_EQ(t.accountId, 3);
  EXPECT_EQ(t.date, QDate(2024, 1, 31));
  EXPECT_EQ(t.type, 1);
  EXPECT_EQ(t.payeeId, 5);
  EXPECT_EQ(t.categoryId, 6);
  EXPECT_EQ(t.amount, dec("-42.5"));
  EXPECT_EQ(t.comment, QStringLiteral("weekly"));
  EXPECT_EQ(t.status, 2);
  EXPECT_EQ(t.number, QStringLiteral("101"));
  EXPECT_EQ(t.transferNumber, QStringLiteral("T9"));
  EXPECT_EQ(t.transferAccountId, 8);
  EXPECT_EQ(t.transferAmount, dec("42.5"));
  EXPECT_EQ(t.transferStatus, 1);
  EXPECT_EQ(t.extType, 4);
  ASSERT_TRUE(t.investmentTransaction.has_value());
  const LegacyInvestmentTransaction& it = *t.investmentTransaction;
  EXPECT_EQ(it.type, 3);
  EXPECT_EQ(it.investmentId, 11);
  EXPECT_EQ(it.count, dec("10"));
  EXPECT_EQ(it.price, dec("12.5"));
  EXPECT_EQ(it.commission, dec("1"));
  EXPECT_EQ(it.dividend, dec("0.5"));
  EXPECT_EQ(t.tagIds, (std::vector<qint64>{10}));
  ASSERT_EQ(t.splits.size(), 1u);
  const LegacySplit& s = t.splits[0];
  EXPECT_EQ(s.categoryId, 6);
  EXPECT_EQ(s.amount, dec("-40"));
  EXPECT_EQ(s.comment, QStringLiteral("food"));
  EXPECT_EQ(s.transferAccountId, 8);
  EXPECT_EQ(s.transferAmount, dec("2"));
  EXPECT_EQ(s.transferStatus, 0);
  EXPECT_EQ(s.expression, QStringLiteral("20*2"));
  EXPECT_EQ(s.transferExpression, QStringLiteral("1+1"));

  ASSERT_EQ(doc.exchangeRates.size(), 1u);
  const LegacyExchangeRate& x = doc.exchangeRates[0];
  EXPECT_EQ(x.uid, QStringLiteral("x1"));
  EXPECT_EQ(x.sourceCurrencyId, 1);
  EXPECT_EQ(x.targetCurrencyId, 12);
  EXPECT_EQ(x.rate, dec("1.09"));
  EXPECT_EQ(x.date, QDate(2024, 2, 1));

  ASSERT_EQ(doc.banks.size(), 1u);
  const LegacyBank& b = doc.banks[0];
  EXPECT_EQ(b.uid, QStringLiteral("b1"));
  EXPECT_EQ(b.id, 4);
  EXPECT_EQ(QStringList({b.name, b.address, b.phone, b.webAddress, b.bankNumber, b.swiftCode, b.transferCode,
                         b.comment}),
            QStringList({"Bank", "A", "Ph", "WA", "BN", "SW", "TC", "BC"}));

  ASSERT_EQ(doc.tags.size(), 1u);
  EXPECT_EQ(doc.tags[0].uid, QStringLiteral("tg"));
  EXPECT_EQ(doc.tags[0].id, 10);
  EXPECT_EQ(doc.tags[0].name, QStringLiteral("Trip"));
  EXPECT_EQ(doc.tags[0].color, 255);

  ASSERT_EQ(doc.bills.size(), 1u);
  const LegacyBill& bl = doc.bills[0];
  EXPECT_EQ(bl.id, 13);
  EXPECT_EQ(bl.name, QStringLiteral("Rent"));
  EXPECT_EQ(bl.accountId, 3);
  EXPECT_EQ(bl.payeeId, 5);
  EXPECT_EQ(bl.categoryId, 6);
  EXPECT_EQ(bl.amount, dec("-900"));
  EXPECT_EQ(bl.transactionType, 1);
  EXPECT_EQ(bl.frequency, 5);
  EXPECT_EQ(bl.nextDate, QDate(2024, 3, 1));
  EXPECT_TRUE(bl.automatic);
  EXPECT_EQ(bl.comment, QStringLiteral("monthly"));
  EXPECT_EQ(bl.leadDays, 3);
  EXPECT_EQ(bl.transferAccountId, 8);
  EXPECT_EQ(bl.transferAmount, dec("900"));
  EXPECT_EQ(bl.expression, QStringLiteral("900"));
  EXPECT_EQ(bl.transferExpression, QStringLiteral("-900"));
  ASSERT_EQ(bl.splits.size(), 1u);
  EXPECT_EQ(bl.splits[0].amount, dec("-900"));
  EXPECT_EQ(bl.tagIds, (std::vector<qint64>{10}));
  EXPECT_EQ(bl.numberOfPayments, 12);

  ASSERT_EQ(doc.investments.size(), 1u);
  const LegacyInvestment& i = doc.investments[0];
  EXPECT_EQ(i.uid, QStringLiteral("i1"));
  EXPECT_EQ(i.id, 11);
  EXPECT_EQ(i.name, QStringLiteral("Fund"));
  EXPECT_EQ(i.symbol, QStringLiteral("FND"));
  EXPECT_EQ(i.type, 2);
  EXPECT_EQ(i.currencyId, 1);
  EXPECT_EQ(i.comment, QStringLiteral("ic"));
  EXPECT_EQ(i.extractor, QStringLiteral("quotes"));
  EXPECT_TRUE(i.divideBy100);
  EXPECT_TRUE(i.autoDownloadEnabled);
  ASSERT_EQ(i.prices.size(), 1u);
  const LegacyInvestmentPrice& pr = i.prices[0];
  EXPECT_EQ(pr.date, QDate(2024, 2, 2));
  EXPECT_EQ(std::vector<Decimal>({pr.price, pr.change, pr.open, pr.volume, pr.pe, pr.eps, pr.divYield, pr.low52Week,
                                  pr.high52Week}),
            std::vector<Decimal>({1, 2, 3, 4, 5, 6, 7, 8, 9}));

  ASSERT_EQ(doc.budgetLimits.size(), 1u);
  EXPECT_EQ(doc.budgetLimits[0].categoryId, 6);
  EXPECT_EQ(doc.budgetLimits[0].month, QDate(2024, 2, 15));
  EXPECT_EQ(doc.budgetLimits[0].limit, dec("300"));
  EXPECT_EQ(doc.baseCurrencyId, 1);
}

TEST(ReadLegacyJson, RecordsKeepTheirFallbacks) {
  const LegacyTransaction t = transaction("");
  EXPECT_EQ(t.type, 2);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.extType, 0);
  EXPECT_EQ(t.investmentTransaction, std::nullopt);
  EXPECT_EQ(transaction(R"("InvestmentTransaction":[1])").investmentTransaction, std::nullopt);
  EXPECT_EQ(transaction(R"("InvestmentTransaction":{})").investmentTransaction->type, 1);
  const LegacyInvestment i = only("Investments", "", &LegacyDocument::investments);
  EXPECT_EQ(i.type, 0);
  EXPECT_FALSE(i.divideBy100);
  EXPECT_EQ(only("Payees", R"("State":"x")", &LegacyDocument::payees).state, 0);
  EXPECT_EQ(only("Categories", R"("BudgetPeriod":"x")", &LegacyDocument::categories).budgetPeriod, std::nullopt);
  EXPECT_EQ(bill("").nextDate, QDate(1970, 1, 1));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// The XML reader hands over a map whose every value is a text; it must read
// as the JSON export's typed values do.
TEST(LegacyDocumentFromJson, AMapOfTextsReadsAsTheTypedExport) {
  const LegacyDocument typed = read(R"({"Transactions":[{"ID":7,"AccountID":3,"Date":"2024-01-31","Type":1,
      "CategoryID":0,"Amount":-42.5,"TransferAmount":0,"Status":2,"Tags":[{"TagID":10}],
      "Splits":[{"Amount":1.25,"TransferStatus":1}]}],
      "Accounts":[{"ID":3,"Closed":true,"Limit":500}],"UserSettings":{"FiscalYearMonth":4,"FiscalYearDay":6}})");
  const LegacyDocument texts = LegacyDocument::fromJson(parseOrderedJsonOrThrow(R"({"Transactions":[{"ID":"7",
      "AccountID":"3","Date":"2024-01-31","Type":"1","CategoryID":"0","Amount":"-42.5","TransferAmount":"0",
      "Status":"2","Tags":[{"TagID":"10"}],"Splits":[{"Amount":"1.25","TransferStatus":"1"}]}],
      "Accounts":[{"ID":"3","Closed":"true","Limit":"500"}],
      "UserSettings":{"FiscalYearMonth":"4","FiscalYearDay":"6"}})"));
  for (const LegacyDocument* doc : {&typed, &texts}) {
    ASSERT_EQ(doc->transactions.size(), 1u);
    const LegacyTransaction& t = doc->transactions[0];
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.accountId, 3);
    EXPECT_EQ(t.date, QDate(2024, 1, 31));
    EXPECT_EQ(t.type, 1);
    EXPECT_EQ(t.categoryId, std::nullopt);
    EXPECT_EQ(t.amount, dec("-42.5"));
    EXPECT_EQ(t.transferAmount, Decimal());
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.tagIds, (std::vector<qint64>{10}));
    ASSERT_EQ(t.splits.size(), 1u);
    EXPECT_EQ(t.splits[0].amount, dec("1.25"));
    EXPECT_EQ(t.splits[0].transferStatus, 1);
    ASSERT_EQ(doc->accounts.size(), 1u);
    EXPECT_TRUE(doc->accounts[0].closed);
    EXPECT_EQ(doc->accounts[0].limit, dec("500"));
    EXPECT_EQ(doc->fiscalYearMonth(), 4);
    EXPECT_EQ(doc->fiscalYearDay(), 6);
  }
}

}  // namespace
}  // namespace pv
