#include <gtest/gtest.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "core/decimal.h"
#include "core/json_text.h"
#include "import/legacy/brackel_currencies.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_xml.h"

namespace pv {
namespace {

QString exportOf(const std::string& body) {
  return QString::fromStdString("<PennyvaneDocument>" + body + "</PennyvaneDocument>");
}

OrderedJson mapOf(const QString& xml) { return readLegacyXml(xml).sourceMap(); }

// The JSON text of one top-level key of the map read from the body.
std::string section(const std::string& body, const char* key) {
  return dumpJson(mapOf(exportOf(body)).at(key));
}

// The message of the format error a text raises, or "" when it reads.
std::string formatError(const QString& xml) {
  try {
    (void)readLegacyXml(xml);
    return {};
  } catch (const LegacyFormatError& e) {
    return e.what();
  }
}

TEST(ReadLegacyXml, AnEmptyExportHasEveryKeyInOrder) {
  EXPECT_EQ(dumpJson(mapOf(QStringLiteral("<?xml version=\"1.0\"?>\n<PennyvaneDocument/>"))),
            R"({"Currencies":[],"AccountGroups":[],"Accounts":[],"Payees":[],"Categories":[],"Transactions":[],)"
            R"("ExchangeRates":[],"BudgetLimits":[],"Investments":[],"Bills":[],"Banks":[],"Tags":[],)"
            R"("ImportRules":[],"FavoriteReports":[],"Receipts":[],"TransactionCategories":[],"UserSettings":{}})");
}

TEST(ReadLegacyXml, Accounts) {
  // Children match by local name, an undeclared prefix included; one whose
  // ID is no integer is passed over.
  EXPECT_EQ(section(R"(<Group><Account UID="u1" Name="Cheque &amp; Co" Number="12" Comment="" InitialBalance="1.50"
      Limit="1,50" APR="" IsClosed="false" HideReconciled="1" SyncEnabled="x">
        <AccountID ID="x"/><AccountID ID=" 7 "/><x:CurrencyID ID="3"/><AccountGroupID ID="2"/></Account></Group>
      <Account/>)",
                    "Accounts"),
            R"([{"ID":7,"UID":"u1","Name":"Cheque & Co","Number":"12","Comment":"","InitialBalance":"1.5",)"
            R"("Limit":"1,50","Apr":"","CurrencyID":3,"GroupID":2,"BankID":null,"Closed":"false",)"
            R"("HideReconciled":"1","SyncEnabled":"x"},)"
            R"({"ID":null,"UID":null,"Name":null,"Number":null,"Comment":null,"InitialBalance":null,"Limit":null,)"
            R"("Apr":null,"CurrencyID":null,"GroupID":null,"BankID":null,"Closed":null,"HideReconciled":null,)"
            R"("SyncEnabled":null}])");
}

TEST(ReadLegacyXml, NumbersTakeTheJsonReadersText) {
  struct Case {
    const char* attribute;
    const char* text;  // JSON, null for an absent attribute
  };
  const Case cases[] = {
      {R"(Amount="1.50")", R"("1.5")"},   {R"(Amount="2.0")", R"("2.0")"},    {R"(Amount="1e3")", R"("1000.0")"},
      {R"(Amount="-12")", R"("-12")"},     {R"(Amount=" 7 ")", R"("7")"},      {R"(Amount="0.1")", R"("0.1")"},
      {R"(Amount="1E-7")", R"("1e-07")"},  {R"(Amount="1,50")", R"("1,50")"},  {R"(Amount="")", R"("")"},
      {R"(Amount="007")", R"("007")"},     {R"(Amount="+1")", R"("+1")"},      {R"(Amount=".5")", R"(".5")"},
      {R"(Amount="1e999")", R"("1e999")"}, {R"(Amount="true")", R"("true")"},  {R"(Amount="[1]")", R"("[1]")"},
      {R"(Amount="12345678901234567890")", R"("12345678901234567890")"},
      {R"(Amount="123456789012345678901234567890")", R"("1.2345678901234568e+29")"},
      {"", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    const OrderedJson map = mapOf(exportOf(std::string("<Transaction ") + c.attribute + "/>"));
    EXPECT_EQ(dumpJson(map.at("Transactions").at(0).at("Amount")), c.text);
  }
  // The document reads the texts as amounts.
  const LegacyDocument doc = readLegacyXml(exportOf(R"(<Transaction Amount="-1.250"/>)"));
  EXPECT_EQ(doc.transactions.at(0).amount, *Decimal::parse(std::string_view("-1.25")));
}

TEST(ReadLegacyXml, PayeesWithTheirAddresses) {
  // An attribute wins over a child of the same name; a child gives all the
  // text beneath it, character data and nested elements included.
  EXPECT_EQ(section(R"(<Payee UID="p" Name="Shop" Comment="c"><PayeeID ID="4"/><PayeeState State="2"/>
      <PayeeState State="3"/><Address City="Ghent" Zip=""><City>ignored</City>
      <Street>1 <b>High</b> <![CDATA[St <x>]]></Street><Email> a@b </Email><Email>second</Email></Address>
      <Address Street="second address"/></Payee><Payee/>)",
                    "Payees"),
            R"([{"ID":4,"UID":"p","Name":"Shop","Comment":"c","State":2,"Address":{"Street":"1 High St <x>",)"
            R"("City":"Ghent","State":null,"Zip":"","Country":null,"HomePhone":null,"WorkPhone":null,)"
            R"("MobilePhone":null,"Fax":null,"Pager":null,"Email":" a@b ","WebSite":null,"Comment":null}},)"
            R"({"ID":null,"UID":null,"Name":null,"Comment":null,"State":null,"Address":null}])");
}

TEST(ReadLegacyXml, CategoriesAndTheirBudgetPeriods) {
  EXPECT_EQ(section(R"(<Category UID="c" Name="Food" Comment="" BudgetLimit="250.00" BudgetForSubcategories="true"
      Code="F" VAT="21" BudgetPeriod="ONE_MONTH"><CategoryID ID="9"/></Category>)",
                    "Categories"),
            R"([{"ID":9,"UID":"c","Name":"Food","FullName":"Food","Comment":"","BudgetLimit":"250.0",)"
            R"("BudgetForSubcategories":"true","Code":"F","VAT":"21","BudgetPeriod":3}])");

  struct Case {
    const char* attribute;
    const char* period;
  };
  const Case cases[] = {{R"(BudgetPeriod="six_months")", "7"}, {R"(BudgetPeriod="Half_Month")", "10"},
                        {R"(BudgetPeriod="9")", "9"},          {R"(BudgetPeriod=" 4 ")", "4"},
                        {R"(BudgetPeriod="weekly")", "null"},  {R"(BudgetPeriod="")", "null"},
                        {"", "null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    const OrderedJson map = mapOf(exportOf(std::string("<Category ") + c.attribute + "/>"));
    EXPECT_EQ(dumpJson(map.at("Categories").at(0).at("BudgetPeriod")), c.period);
  }
}

TEST(ReadLegacyXml, Transactions) {
  EXPECT_EQ(
      section(R"(<Transaction UID="t" Date="2021-03-04" Amount="-10.50" TransferAmount="10.5" Number="101"
      TransferNumber="102" Comment="lunch" Expression="=5+5.5" TransferExpression="" ExtType="e" FITID="f"
      ReceiptID="r" ReceiptUrls=",a,, b,">
        <TransactionID ID="11"/><AccountID ID="1"/><AccountID ID="nope"/><AccountID ID="2"/><AccountID ID="3"/>
        <TransactionType Type="2"/><PayeeID ID="4"/><CategoryID ID="5"/>
        <TransactionState State="1"/><TransactionState State="x"/><TransactionState State="2"/>
        <SplitList><SplitItem Amount="-4" Comment="half" Expression="" TransferExpression="" TransferAmount="4.0">
          <CategoryID ID="6"/><AccountID ID="2"/><TransactionState State="3"/></SplitItem>
          <Other/><SplitItem/></SplitList>
        <TagList><TagID ID="7"/><TagID ID="seven"/><Tag ID="8"/></TagList>
        <LinkList><Link Link="https://example.org/a"/><Link/></LinkList>
        <InvestmentTransaction Dividend="0" Count="10" Price="1.25" Commission="">
          <InvestmentTransactionType Type="1"/><InvestmentID ID="12"/></InvestmentTransaction>
      </Transaction>)",
              "Transactions"),
      R"([{"ID":11,"UID":"t","AccountID":1,"TransferAccountID":2,"Date":"2021-03-04","Type":2,"PayeeID":4,)"
      R"("CategoryID":5,"Amount":"-10.5","TransferAmount":"10.5","Status":1,"TransferStatus":2,"Number":"101",)"
      R"("TransferNumber":"102","Comment":"lunch","Expression":"=5+5.5","TransferExpression":"","ExtType":"e",)"
      R"("FITID":"f","ReceiptID":"r","ReceiptUrls":["a"," b"],)"
      R"("Splits":[{"CategoryID":6,"Amount":"-4","Comment":"half","Expression":"","TransferExpression":"",)"
      R"("TransferAccountID":2,"TransferAmount":"4.0","TransferStatus":3},)"
      R"({"CategoryID":null,"Amount":null,"Comment":null,"Expression":null,"TransferExpression":null,)"
      R"("TransferAccountID":null,"TransferAmount":null,"TransferStatus":null}],)"
      R"("Tags":[{"TagID":7},{"TagID":null}],"Links":[{"Link":"https://example.org/a"},{"Link":null}],)"
      R"("InvestmentTransaction":{"Type":1,"InvestmentID":12,"Dividend":"0","Count":"10","Price":"1.25",)"
      R"("Commission":""}}])");

  // Absent lists are empty; one account leaves no transfer; a tag ID list
  // comes before a tag list.
  EXPECT_EQ(section(R"(<Transaction ReceiptUrls=""><AccountID ID="1"/><TransactionState State="1"/>
      <TagList><TagID ID="1"/></TagList><TagIDList><TagID ID="2"/></TagIDList></Transaction>)",
                    "Transactions"),
            R"([{"ID":null,"UID":null,"AccountID":1,"TransferAccountID":null,"Date":null,"Type":null,)"
            R"("PayeeID":null,"CategoryID":null,"Amount":null,"TransferAmount":null,"Status":1,)"
            R"("TransferStatus":null,"Number":null,"TransferNumber":null,"Comment":null,"Expression":null,)"
            R"("TransferExpression":null,"ExtType":null,"FITID":null,"ReceiptID":null,"ReceiptUrls":[],)"
            R"("Splits":[],"Tags":[{"TagID":2}],"Links":[],"InvestmentTransaction":null}])");
}

TEST(ReadLegacyXml, ABillsTemplateIsNoTransaction) {
  const OrderedJson map = mapOf(exportOf(R"(<Transaction UID="a"/>
      <Bill><Transaction UID="template"/></Bill>
      <x:Bill><Deep><Transaction UID="deep"/></Deep></x:Bill>
      <Bills><Transaction UID="b"/></Bills>)"));
  std::vector<std::string> uids;
  for (const OrderedJson& t : map.at("Transactions")) uids.push_back(t.at("UID").get<std::string>());
  EXPECT_EQ(uids, (std::vector<std::string>{"a", "b"}));
}

TEST(ReadLegacyXml, BillsWithAndWithoutATemplate) {
  EXPECT_EQ(
      section(R"(<Bill Name="Rent" Period="1" NumberOfPayments="12" Date="2021-01-01" AutoPost="true"
      LeadDays="3" UID="b1" Comment="bill's own" Amount="1"><BillID ID="1"/><PayeeID ID="9"/>
        <Frequency FrequencyType="4"/>
        <Transaction Amount="-800.00" TransferAmount="800" Comment="rent" Number="n" TransferNumber="tn"
            Expression="x" TransferExpression="tx" ExtType="e" ReceiptID="r" ReceiptUrls="u1,u2" Date="2021-02-01">
          <AccountID ID="1"/><AccountID ID="2"/><CategoryID ID="5"/><TransactionType Type="3"/>
          <TransactionState State="2"/><SplitList/><LinkList><Link Link="l"/></LinkList></Transaction>
        <Transaction Amount="-1"/></Bill>)",
              "Bills"),
      R"([{"ID":1,"Name":"Rent","AccountID":1,"PayeeID":9,"CategoryID":5,"Amount":"-800.0","Type":3,)"
      R"("Frequency":4,"Period":"1","NumberOfPayments":"12","NextDate":"2021-01-01","Automatic":"true",)"
      R"("Comment":"rent","LeadDays":"3","TransferAccountID":2,"TransferAmount":"800","UID":"b1",)"
      R"("Number":"n","TransferNumber":"tn","Expression":"x","TransferExpression":"tx","ExtType":"e",)"
      R"("ReceiptID":"r","ReceiptUrls":["u1","u2"],"Date":"2021-02-01","Status":2,"Splits":[],"Tags":[],)"
      R"("Links":[{"Link":"l"}],"InvestmentTransaction":null}])");

  // Without a template the bill itself gives the amounts; its own account
  // and next date win.
  EXPECT_EQ(section(R"(<Bill Name="Gym" NextDate="2021-05-01" Date="2021-01-01" Automatic="false" AutoPost="true"
      Amount="-30" Comment="c"><AccountID ID="3"/><PayeeID ID="8"/><CategoryID ID="2"/>
      <TransactionType Type="1"/></Bill>)",
                    "Bills"),
            R"([{"ID":null,"Name":"Gym","AccountID":3,"PayeeID":8,"CategoryID":2,"Amount":"-30","Type":1,)"
            R"("Frequency":null,"Period":null,"NumberOfPayments":null,"NextDate":"2021-05-01",)"
            R"("Automatic":"false","Comment":"c","LeadDays":null,"TransferAccountID":null,"TransferAmount":null,)"
            R"("UID":null}])");

  // A template's account and payee stand in for missing ones of the bill.
  const OrderedJson bills = mapOf(exportOf(R"(<Bill><PayeeID ID="1"/><Transaction><AccountID ID="6"/></Transaction>
      </Bill><Bill><AccountID ID="2"/><PayeeID ID="1"/><Transaction><AccountID ID="6"/><PayeeID ID="7"/></Transaction>
      </Bill>)")).at("Bills");
  EXPECT_EQ(bills.at(0).at("AccountID"), 6);
  EXPECT_EQ(bills.at(0).at("PayeeID"), 1);
  EXPECT_EQ(bills.at(1).at("AccountID"), 2);
  EXPECT_EQ(bills.at(1).at("PayeeID"), 7);
}

TEST(ReadLegacyXml, ExchangeRatesAndBudgetLimits) {
  EXPECT_EQ(section(R"(<ExchangeRate Rate="1.10" UpdateDate="2021-06-01"><CurrencyID ID="43"/>
      <CurrencyID ID="140"/><CurrencyID ID="17"/></ExchangeRate><ExchangeRate><CurrencyID ID="1"/></ExchangeRate>)",
                    "ExchangeRates"),
            R"([{"SourceCurrencyID":43,"TargetCurrencyID":140,"Rate":"1.1","Date":"2021-06-01"},)"
            R"({"SourceCurrencyID":1,"TargetCurrencyID":null,"Rate":null,"Date":null}])");
  EXPECT_EQ(section(R"(<BudgetLimit Year="2021" Month="12" Limit="100"><CategoryID ID="5"/></BudgetLimit>
      <BudgetLimit Year="2021" Month="3"/><BudgetLimit Month="3" Limit="x"/><BudgetLimit Year="2021" Month="March"/>)",
                    "BudgetLimits"),
            R"([{"CategoryID":5,"Month":"2021-12-01","Limit":"100"},{"CategoryID":null,"Month":"2021-03-01",)"
            R"("Limit":null},{"CategoryID":null,"Month":null,"Limit":"x"},)"
            R"({"CategoryID":null,"Month":null,"Limit":null}])");
}

TEST(ReadLegacyXml, Investments) {
  EXPECT_EQ(section(R"(<Investment UID="i" Name="Acme" Symbol="ACM" Comment="" Extractor="yahoo" DivideBy100="false"
      AutoDownloadEnabled="true"><InvestmentID ID="12"/><InvestmentType Type="1"/><CurrencyID ID="140"/>
        <PriceList><InvestmentPrice Date="2021-01-04" Price="10.5" Change="-0.25" Open="10" Volume="1000" PE=""
            EPS="1.0" DivYield="0.02" my52WeekLow="8" _52WeekHigh="12" my52WeekHigh="99"/><Other/></PriceList>
      </Investment><Investment/>)",
                    "Investments"),
            R"([{"ID":12,"UID":"i","Name":"Acme","Symbol":"ACM","Type":1,"CurrencyID":140,"Comment":"",)"
            R"("Extractor":"yahoo","DivideBy100":"false","AutoDownloadEnabled":"true","Prices":[{"Date":"2021-01-04",)"
            R"("Price":"10.5","Change":"-0.25","Open":"10","Volume":"1000","PE":"","EPS":"1.0","DivYield":"0.02",)"
            R"("52WeekLow":"8","52WeekHigh":"12"}]},)"
            R"({"ID":null,"UID":null,"Name":null,"Symbol":null,"Type":null,"CurrencyID":null,"Comment":null,)"
            R"("Extractor":null,"DivideBy100":null,"AutoDownloadEnabled":null,"Prices":[]}])");
}

TEST(ReadLegacyXml, DigitLedAttributeNamesAreRewrittenOnlyWhenTheTextFailsToParse) {
  // Such names are no XML: the retry reads them with a leading "_", and the
  // rewrite covers the whole text, values and character data included.
  const std::string prices =
      R"(<Investment Comment="a 5x=1"><PriceList><InvestmentPrice Date="d" 52WeekLow="8.50" 52WeekHigh="12"
      my52WeekHigh="99"/></PriceList></Investment><Payee><Address><City> 3x=y 9 =z</City></Address></Payee>)";
  const OrderedJson map = mapOf(exportOf(prices));
  const OrderedJson& investment = map.at("Investments").at(0);
  EXPECT_EQ(dumpJson(investment.at("Prices").at(0).at("52WeekLow")), R"("8.5")");
  EXPECT_EQ(dumpJson(investment.at("Prices").at(0).at("52WeekHigh")), R"("12")");
  EXPECT_EQ(investment.at("Comment"), "a _5x=1");
  EXPECT_EQ(map.at("Payees").at(0).at("Address").at("City"), " _3x=y 9 =z");

  // A text that parses is never rewritten.
  const OrderedJson parsed = mapOf(exportOf(R"(<Investment Comment="a 5x=1"/>)"));
  EXPECT_EQ(parsed.at("Investments").at(0).at("Comment"), "a 5x=1");
}

TEST(ReadLegacyXml, GroupsBanksTagsRulesReportsReceiptsAndTransactionCategories) {
  const OrderedJson map = mapOf(exportOf(R"(
      <AccountGroup UID="g" Name="Savings"><AccountGroupID ID="1"/></AccountGroup>
      <Bank Name="B" UID="u" Address="1 Road" Phone="p" WebAddress="w" BankNumber="n" SwiftCode="s"
          TransferCode="t" Comment="c" FipID="f"><BankID ID="2"/></Bank>
      <Tag UID="t" Name="Holiday" Color="#ff0000"><TagID ID="3"/></Tag>
      <ImportRule Name="r" UID="u" SearchString="AMZN" Payee="Amazon" Category="Shopping"><ImportRuleID ID="4"/>
      </ImportRule>
      <FavoriteReport Name="f" UID="u" Comment="" ReportType="Spending"><FavoriteReportID ID="5"/>
        <ReportFilterCriteria HideZeroRows="true" SearchText="s"><AccountIDList><AccountID ID="1"/>
          <AccountID ID="2"/></AccountIDList><TagIDList/><Period Type="ThisYear" StartDate="a"/>
        </ReportFilterCriteria></FavoriteReport>
      <FavoriteReport Name="plain"/>
      <Receipt Name="scan" UID="u"><ReceiptID ID="6"/></Receipt>
      <TransactionCategory ID="7" Name="Work" UID="u"/><TransactionCategory ID="seven"/>)"));
  EXPECT_EQ(dumpJson(map.at("AccountGroups")), R"([{"ID":1,"UID":"g","Name":"Savings"}])");
  EXPECT_EQ(dumpJson(map.at("Banks")),
            R"([{"ID":2,"Name":"B","UID":"u","Address":"1 Road","Phone":"p","WebAddress":"w","BankNumber":"n",)"
            R"("SwiftCode":"s","TransferCode":"t","Comment":"c","FipID":"f"}])");
  EXPECT_EQ(dumpJson(map.at("Tags")), R"([{"ID":3,"UID":"t","Name":"Holiday","Color":"#ff0000"}])");
  EXPECT_EQ(dumpJson(map.at("ImportRules")),
            R"([{"ID":4,"Name":"r","UID":"u","SearchString":"AMZN","Payee":"Amazon","Category":"Shopping"}])");
  EXPECT_EQ(dumpJson(map.at("FavoriteReports")),
            R"([{"ID":5,"Name":"f","UID":"u","Comment":"","ReportType":"Spending","ReportFilterCriteria":)"
            R"({"HideZeroRows":"true","IncludeClosedAccounts":null,"IncludeTransfers":null,"SearchText":"s",)"
            R"("ShowSubTotals":null,"AccountIDList":[1,2],"CategoryIDList":null,"InvestmentIDList":null,)"
            R"("PayeeIDList":null,"TagIDList":[],"Period":{"Type":"ThisYear","StartDate":"a","EndDate":null}}},)"
            R"({"ID":null,"Name":"plain","UID":null,"Comment":null,"ReportType":null}])");
  EXPECT_EQ(dumpJson(map.at("Receipts")), R"([{"ID":6,"Name":"scan","UID":"u"}])");
  EXPECT_EQ(dumpJson(map.at("TransactionCategories")),
            R"([{"ID":7,"Name":"Work","UID":"u"},{"ID":null,"Name":null,"UID":null}])");
}

TEST(ReadLegacyXml, CurrencyRecordsOrTheLegacyTableForTheReferencedIds) {
  EXPECT_EQ(section(R"(<Currency UID="c" Name="Euro" Symbol="EUR"><CurrencyID ID="43"/></Currency>
      <Account><CurrencyID ID="6"/></Account>)",
                    "Currencies"),
            R"([{"ID":43,"UID":"c","Name":"Euro","Symbol":"EUR"}])");
  // Without records, ids that changed meaning (1, 139, past 144) and ids
  // outside the table give none; the table's order holds.
  EXPECT_EQ(section(R"(<Account><CurrencyID ID="140"/></Account><Account><CurrencyID ID="6"/></Account>
      <Account><CurrencyID ID="1"/><CurrencyID ID="139"/><CurrencyID ID="183"/><CurrencyID ID="999"/>
      <CurrencyID ID="AUD"/><CurrencyID ID=" 6"/></Account>)",
                    "Currencies"),
            R"j([{"ID":6,"Name":"Australian Dollar (AUD)","Symbol":"AUD"},)j"
            R"j({"ID":140,"Name":"U.S. Dollar (USD)","Symbol":"USD"}])j");
  EXPECT_EQ(section(R"(<Account><CurrencyID ID="1"/><CurrencyID ID="6"/><CurrencyID ID="139"/></Account>)",
                    "Currencies"),
            R"j([{"ID":6,"Name":"Australian Dollar (AUD)","Symbol":"AUD"}])j");
}

TEST(BrackelCurrencies, TheTableHoldsItsIdsCodesAndStableRange) {
  const auto table = brackelCurrencies();
  ASSERT_EQ(table.size(), 183u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(std::string(table[i].name));
    EXPECT_EQ(table[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(table[i].code.size(), table[i].id == 180 ? 2u : 3u);
    EXPECT_EQ(brackelCurrency(table[i].id), &table[i]);
  }
  EXPECT_EQ(table[19].name, "CFA Franc (BCEAO) (XOF)");
  EXPECT_EQ(table[19].code, "XOF");
  EXPECT_EQ(table[162].code, "CSD");
  EXPECT_EQ(table[182].code, "BYN");
  EXPECT_EQ(brackelCurrency(0), nullptr);
  EXPECT_EQ(brackelCurrency(184), nullptr);
  for (const qint64 id : {2, 6, 138, 140, 144}) EXPECT_TRUE(isStableBrackelCurrencyId(id)) << id;
  for (const qint64 id : {0, 1, 139, 145, 183, 184, -5}) EXPECT_FALSE(isStableBrackelCurrencyId(id)) << id;
}

TEST(ReadLegacyXml, TheFirstSettingsWithACurrency) {
  struct Case {
    const char* body;
    const char* settings;
  };
  const Case cases[] = {
      {"", "{}"},
      {R"(<UserSettings HomeScreenID="x"><CurrencyID ID="eur"/></UserSettings>)", "{}"},
      {R"(<UserOptions HomeScreenID="h"><CurrencyID ID="140"/></UserOptions>
          <UserSettings><AccountID ID="4"/></UserSettings><UserSettings HomeScreenID=""><CurrencyID ID="43"/>
          <AccountID ID="x"/></UserSettings>)",
       R"({"CurrencyID":43,"HomeScreen":""})"},
      {R"(<UserSettings/><UserOptions HomeScreenID="Dashboard"><CurrencyID ID="140"/><AccountID ID="2"/>
          </UserOptions>)",
       R"({"CurrencyID":140,"HomeScreen":"Dashboard","HomeAccountID":2})"},
      {R"(<UserOptions><CurrencyID ID="17"/><AccountID ID="3"/></UserOptions>)",
       R"({"CurrencyID":17,"HomeAccountID":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(section(c.body, "UserSettings"), c.settings);
  }
  EXPECT_EQ(readLegacyXml(exportOf(R"(<UserOptions><CurrencyID ID="17"/></UserOptions>)")).baseCurrencyId, 17);
}

TEST(ReadLegacyXml, RecordsAreFoundByExactNameAtAnyDepth) {
  // The root passes by its local name; prefixed records are not found.
  const OrderedJson map = mapOf(QStringLiteral(
      R"(<p:PennyvaneDocument><Tags><Tag Name="a"/><Group><Tag Name="b"><Tag Name="c"/></Tag></Group></Tags>)"
      R"(<p:Tag Name="prefixed"/><tag Name="lower"/></p:PennyvaneDocument>)"));
  std::vector<std::string> names;
  for (const OrderedJson& t : map.at("Tags")) names.push_back(t.at("Name").get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ReadLegacyXml, RefusesWhatIsNoExport) {
  struct Case {
    QString text;
    std::string message;
  };
  const std::string money =
      "This is a Microsoft Money report (<MoneyReport>), not an Pennyvane export \u2014 not supported.";
  const Case cases[] = {
      {QStringLiteral("<MoneyReport><Transaction Amount=\"1\"/></MoneyReport>"), money},
      {QStringLiteral("<m:MoneyReport/>"), money},
      {QStringLiteral("<x:Ledger xmlns:x=\"urn:a\"><Account/></x:Ledger>"),
       "Not an Pennyvane XML export (root <Ledger>, expected <PennyvaneDocument>)."},
      {QStringLiteral("<pennyvanedocument/>"),
       "Not an Pennyvane XML export (root <pennyvanedocument>, expected <PennyvaneDocument>)."},
      {QStringLiteral(""), "Not valid XML: Premature end of document. (line 1, column 0)"},
      {QStringLiteral("<!-- only a comment -->"), "Not valid XML: Premature end of document. (line 1, column 23)"},
      {QStringLiteral("<PennyvaneDocument>\n  <Account>\n</PennyvaneDocument>"),
       "Not valid XML: Opening and ending tag mismatch. (line 3, column 20)"},
      {QStringLiteral("<PennyvaneDocument/><Extra/>"),
       "Not valid XML: Extra content at end of document. (line 1, column 28)"},
      {QStringLiteral("{\"Accounts\":[]}"), "Not valid XML: Start tag expected. (line 1, column 1)"},
      // The error of the retry, in the rewritten text.
      {QStringLiteral("<PennyvaneDocument>\n<InvestmentPrice 52WeekLow=\"1\">\n</PennyvaneDocument>"),
       "Not valid XML: Opening and ending tag mismatch. (line 3, column 20)"},
      // A name with white space before its "=" is left as it is.
      {QStringLiteral("<PennyvaneDocument 5=\"1\" x=\"a\" 9x =\"2\"/>"),
       "Not valid XML: Expected '>' or '/', but got '[0-9]'. (line 1, column 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(formatError(c.text), c.message);
  }
}

TEST(ReadLegacyXml, NeverReadsOutsideTheText) {
  // An external entity is not fetched: in content it stays unresolved, in
  // an attribute value the text is refused.
  const QString content = QStringLiteral(
      R"(<!DOCTYPE PennyvaneDocument [<!ENTITY ext SYSTEM "file:///etc/hostname">]>)"
      R"(<PennyvaneDocument><Payee><Address><City>a&ext;b</City></Address></Payee></PennyvaneDocument>)");
  EXPECT_EQ(mapOf(content).at("Payees").at(0).at("Address").at("City"), "ab");
  const QString attribute = QStringLiteral(
      R"(<!DOCTYPE PennyvaneDocument [<!ENTITY ext SYSTEM "file:///etc/hostname">]>)"
      R"(<PennyvaneDocument><Account Name="&ext;"/></PennyvaneDocument>)");
  EXPECT_EQ(formatError(attribute).rfind("Not valid XML: ", 0), 0u);

  // Internal entities expand, within Qt's limit on their growth.
  const QString small = QStringLiteral(
      R"(<!DOCTYPE PennyvaneDocument [<!ENTITY co "Cheque &amp; Co">]>)"
      R"(<PennyvaneDocument><Account Name="&co;"/></PennyvaneDocument>)");
  EXPECT_EQ(mapOf(small).at("Accounts").at(0).at("Name"), "Cheque & Co");
  std::string laughs = R"(<!DOCTYPE PennyvaneDocument [<!ENTITY l0 "hahahahahahahahahaha">)";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += R"(]><PennyvaneDocument><Payee><Address><City>&l9;</City></Address></Payee></PennyvaneDocument>)";
  EXPECT_EQ(formatError(QString::fromStdString(laughs)).rfind("Not valid XML: ", 0), 0u);
}

TEST(ReadLegacyXml, TheTextIsReadAsDecodedAlready) {
  // An encoding in the declaration does not re-decode the text.
  const OrderedJson map = mapOf(QStringLiteral(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                               u"<PennyvaneDocument><Payee Name=\"Caf\u00E9 \u20AC\"/>"
                                               u"</PennyvaneDocument>"));
  EXPECT_EQ(map.at("Payees").at(0).at("Name"), "Caf\u00E9 \u20AC");
}

TEST(ReadLegacyXml, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 200'000;
  std::string xml = "<PennyvaneDocument><Bill>";
  xml.reserve(static_cast<std::size_t>(kDepth) * 8 + 200);
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += R"(<Transaction UID="deep"/><Payee><Address><City>x</City></Address></Payee>)";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  xml += "</Bill><Transaction UID=\"top\"/></PennyvaneDocument>";
  const OrderedJson map = mapOf(QString::fromStdString(xml));
  ASSERT_EQ(map.at("Transactions").size(), 1u);
  EXPECT_EQ(map.at("Transactions").at(0).at("UID"), "top");
  EXPECT_EQ(map.at("Payees").at(0).at("Address").at("City"), "x");
}

}  // namespace
}  // namespace pv
