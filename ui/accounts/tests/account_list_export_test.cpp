#include "ui/accounts/export/account_list_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vector>

#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::dec;

QString testData(const QString& name) { return QDir(qEnvironmentVariable("PV_TEST_DATA_DIR")).filePath(name); }

// The reference's text; a missing one fails the test. With PV_GOLDEN_OUT
// set, what was written is kept there for a look.
void expectMatchesReference(const QString& written, const char* name) {
  const QString file = QString::fromLatin1(name);
  if (const QString out = qEnvironmentVariable("PV_GOLDEN_OUT"); !out.isEmpty()) {
    QFile kept(QDir(out).filePath(file));
    if (kept.open(QIODevice::WriteOnly)) kept.write(written.toUtf8());
  }
  QFile reference(testData(file));
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly)) << "no reference " << name;
  EXPECT_EQ(written.toUtf8().toStdString(), reference.readAll().toStdString()) << "differs from " << name;
}

AccountListRow listRow(const char* name, const char* balance, const char* currency, std::optional<int> places,
                       const char* sectionKey, std::optional<QString> section) {
  AccountListRow r;
  r.name = QString::fromUtf8(name);
  r.balance = dec(balance);
  r.value = r.balance;
  r.currency = QString::fromLatin1(currency);
  r.places = places;
  r.sectionKey = QString::fromLatin1(sectionKey);
  r.section = std::move(section);
  return r;
}

// Two groups: "Bills & "Home"" in dollars, whose checking account's name
// holds a CR, an LF and a tab and whose closed card is 1500 below its limit;
// "Travel" with euros and yen, which do not add up.
std::vector<AccountListRow> groupedRows() {
  const QString bills = QStringLiteral("Bills & \"Home\"");
  AccountListRow checking = listRow("Joint\r\nChecking\tMain", "1234.5", "USD", 2, "group:1", bills);
  checking.number = QStringLiteral("0012-34");
  checking.group = bills;
  checking.sectionCurrency = QStringLiteral("USD");
  checking.sectionPlaces = 2;
  AccountListRow card = listRow("Visa <Gold>", "-500", "USD", 2, "group:1", bills);
  card.closed = true;
  card.group = bills;
  card.sectionCurrency = QStringLiteral("USD");
  card.sectionPlaces = 2;
  card.available = dec("1500");
  AccountListRow euros = listRow("Euro cash", "100.004", "EUR", 2, "group:2", QStringLiteral("Travel"));
  euros.group = QStringLiteral("Travel");
  euros.sectionMixed = true;
  AccountListRow yen = listRow("Yen", "1000", "JPY", 0, "group:2", QStringLiteral("Travel"));
  yen.group = QStringLiteral("Travel");
  yen.sectionMixed = true;
  return {checking, card, euros, yen};
}

const AccountListTotals kMixedTotals{QStringLiteral("USD"), 2, true};

TEST(AccountListExport, GroupedListMatchesTheReferences) {
  const std::vector<AccountListRow> rows = groupedRows();
  const NumberMarks marks{QStringLiteral(","), QStringLiteral(".")};
  expectMatchesReference(accountListToTxt(rows, true, marks, kMixedTotals), "accounts.txt");
  expectMatchesReference(accountListToCsv(rows, true, kMixedTotals), "accounts.csv");
  expectMatchesReference(accountListToQif(rows), "accounts.qif");
  expectMatchesReference(accountListToXml(rows, kMixedTotals), "accounts.xml");
  expectMatchesReference(accountListToJson(rows, kMixedTotals), "accounts.json");
}

// A name that came from an import with line breaks and tabs must not forge
// QIF records or shift the rows of the text file.
TEST(AccountListExport, LineBreaksInANameStayOnTheirLine) {
  const std::vector<AccountListRow> rows = groupedRows();
  const QString qif = accountListToQif(rows);
  EXPECT_EQ(qif.count(QStringLiteral("!Account\n")), 4);
  EXPECT_TRUE(qif.contains(QStringLiteral("\nNJoint  Checking\tMain\n"))) << qif.toStdString();
  const QStringList lines = accountListToTxt(rows, false, {}, kMixedTotals).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1 + 4 + 2 + 1);
  for (const QString& line : lines) EXPECT_EQ(line.count(u'\t'), 4) << line.toStdString();
  // CSV quotes the cell and keeps it as it stands.
  EXPECT_TRUE(accountListToCsv(rows, false, kMixedTotals).contains(QStringLiteral("\"Joint\r\nChecking\tMain\"")));
}

TEST(AccountListExport, XmlLeavesOutCharactersItCannotHold) {
  AccountListRow odd = listRow("A\x01" "B\x1b" "C", "1", "USD", 2, "all", std::nullopt);
  odd.name += QChar(0xFFFE);
  odd.name += QChar(0xD800);  // unpaired
  odd.name += QString::fromUtf8("\xF0\x9F\x92\xB0");  // a pair stays
  odd.number = QStringLiteral("x\ty");
  const QString xml = accountListToXml({odd}, AccountListTotals{QStringLiteral("USD"), 2, false});
  EXPECT_TRUE(xml.contains(QStringLiteral("<Name>ABC") + QString::fromUtf8("\xF0\x9F\x92\xB0") +
                           QStringLiteral("</Name>")))
      << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<Number>x\ty</Number>")));
}

TEST(AccountListExport, EdgeCasesOfTheFormats) {
  const AccountListTotals dollars{QStringLiteral("USD"), 2, false};
  struct Case {
    const char* what;
    QString written;
    const char* expected;
  };
  AccountListRow plain = listRow("Cash", "12.50", "USD", 2, "all", std::nullopt);
  AccountListRow whole = listRow("Savings", "100", "USD", 2, "all", std::nullopt);
  whole.number = QStringLiteral("77");
  const std::vector<AccountListRow> ungrouped{plain, whole};
  AccountListRow quoted = listRow("Say \"hi\"", "-0.001", "USD", 2, "all", std::nullopt);
  AccountListRow emptyName = listRow("Loose", "5", "", std::nullopt, "group:none", QString());
  emptyName.sectionCurrency = QStringLiteral("USD");
  emptyName.sectionPlaces = 2;
  const Case cases[] = {
      {"no accounts, text", accountListToTxt({}, false, {}, std::nullopt),
       "Account\tNumber\tStatus\tBalance\tCurrency\nGrand Total\t\t\t0.00\t\n"},
      {"no accounts, json", accountListToJson({}, std::nullopt),
       "{\n  \"sections\": [],\n  \"total\": \"0\",\n  \"currency\": \"\"\n}"},
      {"no accounts, xml", accountListToXml({}, std::nullopt),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Accounts>\n  <Total>0.00</Total>\n</Accounts>\n"},
      {"no accounts, qif", accountListToQif({}), ""},
      {"ungrouped: no subtotal row", accountListToCsv(ungrouped, false, dollars),
       "\"Account\",\"Number\",\"Status\",\"Balance\",\"Currency\"\n"
       "\"Cash\",\"\",\"\",\"12.50\",\"USD\"\n"
       "\"Savings\",\"77\",\"\",\"100.00\",\"USD\"\n"
       "\"Grand Total\",\"\",\"\",\"112.50\",\"USD\"\n"},
      {"json: exact amounts, the ungrouped list as a section", accountListToJson(ungrouped, dollars),
       "{\n  \"sections\": [\n    {\n      \"name\": null,\n      \"total\": \"112.5\",\n      \"currency\": \"\",\n"
       "      \"accounts\": [\n        {\n          \"name\": \"Cash\",\n          \"number\": \"\",\n"
       "          \"group\": \"\",\n          \"balance\": \"12.5\",\n          \"currency\": \"USD\",\n"
       "          \"closed\": false\n        },\n        {\n          \"name\": \"Savings\",\n"
       "          \"number\": \"77\",\n          \"group\": \"\",\n          \"balance\": \"100\",\n"
       "          \"currency\": \"USD\",\n          \"closed\": false\n        }\n      ]\n    }\n  ],\n"
       "  \"total\": \"112.5\",\n  \"currency\": \"USD\"\n}"},
      {"a quote doubled in CSV, no minus on a zero", accountListToCsv({quoted}, false, std::nullopt),
       "\"Account\",\"Number\",\"Status\",\"Balance\",\"Currency\"\n\"Say \"\"hi\"\"\",\"\",\"\",\"0.00\",\"USD\"\n"
       "\"Grand Total\",\"\",\"\",\"0.00\",\"\"\n"},
      {"a section without a name, a currency not found", accountListToTxt({emptyName}, false, {}, dollars),
       "Account\tNumber\tStatus\tBalance\tCurrency\nLoose\t\t\t5.00\t\n(Ungrouped) Total\t\t\t5.00\tUSD\n"
       "Grand Total\t\t\t5.00\tUSD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written.toStdString(), std::string(c.expected));
  }
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST(AccountListRows, EveryAccountOfEachSectionWithItsLookUps) {
  const Account checking{.id = 1, .name = QStringLiteral("Checking"), .groupId = 7, .currencyId = 10,
                         .initialBalance = testing::dec("5"), .number = QStringLiteral("1234")};
  const Account card{.id = 2, .name = QStringLiteral("Card"), .groupId = 99, .currencyId = 11,
                     .initialBalance = testing::dec("-500"), .isClosed = true,
                     .balanceLimit = testing::dec("-2000")};
  const Account loose{.id = 3, .name = QStringLiteral("Loose"), .initialBalance = testing::dec("3")};
  AccountSection home{.key = QStringLiteral("group:7"), .title = QStringLiteral("Home"), .accounts = {checking, card}};
  home.shown = {checking};  // the card hidden on the page is still written
  const AccountSection other{.key = QStringLiteral("group:none"), .title = QStringLiteral("Other accounts"),
                             .accounts = {loose}, .mixedCurrencies = true};
  const std::map<qint64, QString> codes{{10, QStringLiteral("EUR")}};
  const std::map<qint64, int> places{{10, 2}};
  const std::map<qint64, QString> groups{{7, QStringLiteral("Home")}};
  const std::map<qint64, Decimal> balances{{1, testing::dec("40")}};
  const std::map<qint64, Decimal> values{{1, testing::dec("44")}};
  const SectionCurrencyOf style = [](const AccountSection&) { return std::pair<QString, int>(QStringLiteral("EUR"), 2); };

  for (const bool numbers : {false, true}) {
    SCOPED_TRACE(numbers);
    const std::vector<AccountListRow> rows =
        accountListRowsFromSections({home, other}, codes, places, groups, numbers, balances, style, values);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, numbers ? QStringLiteral("1234") : QString());
    EXPECT_EQ(rows[0].balance, testing::dec("40"));
    EXPECT_EQ(rows[0].value, testing::dec("44"));
    EXPECT_EQ(rows[0].currency, QStringLiteral("EUR"));
    EXPECT_EQ(rows[0].group, QStringLiteral("Home"));
    EXPECT_EQ(rows[0].section, std::optional<QString>(QStringLiteral("Home")));
    EXPECT_EQ(rows[0].sectionCurrency, std::optional<QString>(QStringLiteral("EUR")));
    EXPECT_EQ(rows[0].available, std::nullopt);
    // Its currency and group are not found; a limit of -2000 leaves 1500.
    EXPECT_EQ(rows[1].currency, QString());
    EXPECT_EQ(rows[1].places, std::nullopt);
    EXPECT_EQ(rows[1].group, QString());
    EXPECT_EQ(rows[1].balance, testing::dec("-500"));
    EXPECT_EQ(rows[1].value, testing::dec("-500"));
    EXPECT_EQ(rows[1].available, std::optional<Decimal>(testing::dec("1500")));
    EXPECT_TRUE(rows[1].closed);
    // Without a currency: dollars; a mixed section has no subtotal currency.
    EXPECT_EQ(rows[2].currency, QStringLiteral("USD"));
    EXPECT_EQ(rows[2].places, std::nullopt);
    EXPECT_TRUE(rows[2].sectionMixed);
    EXPECT_EQ(rows[2].sectionCurrency, std::nullopt);
    EXPECT_EQ(rows[2].sectionPlaces, std::nullopt);
  }
  const AccountSection all{.key = QStringLiteral("all"), .title = QStringLiteral("All"), .accounts = {loose}};
  EXPECT_EQ(accountListRowsFromSections({all}, codes, places, groups, false, balances, style, values)[0].section,
            std::nullopt);
}

}  // namespace
}  // namespace pv
