#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <set>

#include "core/tests/test_values.h"
#include "core/uid.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/bank_catalog.h"
#include "database/schema/account_login.h"
#include "database/schema/attachment_files.h"
#include "database/schema/ledger_codes.h"
#include "database/schema/normalized_description.h"
#include "database/schema/tag_color.h"
#include "database/schema/transaction_side.h"
#include "database/schema/web_address.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/transactions_table.h"
#include "database/testing/test_database.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::dec;
using testing::utf8;

TEST(LedgerCodes, UnknownCodesReadAsTheFallbacks) {
  EXPECT_EQ(transactionTypeOfCode(1), TransactionType::deposit);
  EXPECT_EQ(transactionTypeOfCode(3), TransactionType::transfer);
  EXPECT_EQ(transactionTypeOfCode(7), TransactionType::withdrawal);
  EXPECT_EQ(transactionStateOfCode(2), TransactionState::reconciled);
  EXPECT_EQ(transactionStateOfCode(9), TransactionState::uncleared);
  EXPECT_EQ(transactionStateOfCode(std::nullopt), TransactionState::uncleared);
  EXPECT_EQ(accountTypeOfCode(5), AccountType::investment);
  EXPECT_EQ(accountTypeOfCode(6), std::nullopt);
  EXPECT_EQ(accountTypeOfCode(std::nullopt), std::nullopt);
  EXPECT_EQ(budgetPeriodOfCode(10), BudgetPeriod::halfMonth);
  EXPECT_EQ(budgetPeriodOfCode(0), BudgetPeriod::oneMonth);
  EXPECT_EQ(budgetPeriodOfCode(std::nullopt), BudgetPeriod::oneMonth);
  // A stored 64-bit value must not wrap onto a code: 2^32 + 3 is no transfer.
  const qint64 wide = (qint64{1} << 32) + 3;
  EXPECT_EQ(transactionTypeOfCode(wide), TransactionType::withdrawal);
  EXPECT_EQ(transactionStateOfCode(wide), TransactionState::uncleared);
  EXPECT_EQ(accountTypeOfCode(wide), std::nullopt);
  EXPECT_EQ(budgetPeriodOfCode(wide), BudgetPeriod::oneMonth);
}

Transaction ofType(qint64 type, const char* amount) {
  Transaction t;
  t.accountId = 1;
  t.type = type;
  t.amount = dec(amount);
  return t;
}

TEST(TransactionSide, EachAccountSeesItsOwnSide) {
  Transaction transfer = ofType(3, "100");
  transfer.transferAccountId = 2;
  transfer.state = 2;

  const TransactionSide leaving = transactionSide(transfer, 1);
  EXPECT_EQ(leaving.direction, MoneyDirection::leaves);
  EXPECT_EQ(leaving.amount, dec("100"));
  EXPECT_EQ(leaving.state, TransactionState::reconciled);
  EXPECT_EQ(leaving.stateColumn, StateColumn::state);
  EXPECT_EQ(leaving.otherAccountId, 2);

  // Arriving side: NULL transfer state is uncleared, NULL transfer amount is the amount.
  const TransactionSide arriving = transactionSide(transfer, 2);
  EXPECT_EQ(arriving.type, TransactionType::transfer);
  EXPECT_EQ(arriving.direction, MoneyDirection::arrives);
  EXPECT_EQ(arriving.amount, dec("100"));
  EXPECT_EQ(arriving.state, TransactionState::uncleared);
  EXPECT_EQ(arriving.stateColumn, StateColumn::transferState);
  EXPECT_EQ(arriving.otherAccountId, 1);

  transfer.transferAmount = dec("-92.30");
  transfer.transferState = 1;
  const TransactionSide converted = transactionSide(transfer, 2);
  EXPECT_EQ(converted.amount, dec("92.3"));  // magnitudes, whatever was stored
  EXPECT_EQ(converted.state, TransactionState::cleared);
}

TEST(TransactionSide, DepositsAndWithdrawalsAreReadInTheirAccount) {
  struct Case {
    qint64 type;
    qint64 state;
    MoneyDirection direction;
    TransactionType readType;
    TransactionState readState;
  };
  const Case cases[] = {
      {1, 1, MoneyDirection::arrives, TransactionType::deposit, TransactionState::cleared},
      {2, 3, MoneyDirection::leaves, TransactionType::withdrawal, TransactionState::imported},
      {7, 9, MoneyDirection::leaves, TransactionType::withdrawal, TransactionState::uncleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Transaction t = ofType(c.type, "-5.5");
    t.state = c.state;
    t.transferAccountId = 4;  // stray field of a non-transfer: not another side
    for (const qint64 account : {1, 4}) {
      const TransactionSide side = transactionSide(t, account);
      EXPECT_EQ(side.direction, c.direction);
      EXPECT_EQ(side.type, c.readType);
      EXPECT_EQ(side.state, c.readState);
      EXPECT_EQ(side.stateColumn, StateColumn::state);
      EXPECT_EQ(side.amount, dec("5.5"));
      EXPECT_EQ(side.otherAccountId, std::nullopt);
    }
    EXPECT_EQ(t.type, c.type);  // the record keeps the raw code
  }
}

TEST(AttachmentFiles, MimeTypeFollowsTheExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"receipt.PDF", "application/pdf"}, {"a.jpg", "image/jpeg"}, {"a.JpEg", "image/jpeg"},
      {"scan.png", "image/png"},          {"x.gif", "image/gif"},   {"y.webp", "image/webp"},
      {"archive.tar.pdf", "application/pdf"}, {"notes.txt", ""},    {"pdf", ""},
      {"trailing.", ""},                  {"", ""},                 {"jpg.png.exe", ""},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mimeTypeForFileName(utf8(name)), utf8(type));
  }
}

TEST(AttachmentFiles, OnlyPlainNamesBecomePaths) {
  const char* plain[] = {"receipt.pdf", "receipt (1).pdf", ".hidden", "...", "a b", "c:name"};
  for (const char* name : plain) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isPlainStoredName(utf8(name)));
    EXPECT_EQ(attachmentFilePath(utf8("/docs/attachments"), utf8(name)), utf8("/docs/attachments/") + utf8(name));
  }
  const QString unsafe[] = {utf8(""), utf8("."), utf8(".."), utf8("../x.pdf"), utf8("/etc/passwd"),
                            utf8("sub/x.pdf"), utf8("..\\x.pdf"), utf8("x\\y"), utf8("a") + QChar(u'\0') + utf8("b")};
  for (const QString& name : unsafe) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(isPlainStoredName(name));
    EXPECT_EQ(attachmentFilePath(utf8("/docs/attachments"), name), std::nullopt);
  }
}

TEST(NormalizedDescription, KeepsLettersAndDigitsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ACME Corp. #123 ", "acme corp 123"},
      {"acme---corp", "acme corp"},
      {"Café Müller", "caf m ller"},  // letters outside a-z become spaces
      {"?!. ,;", ""},
      {"", ""},
      {"\u00a0Tab\tand\u2003space\u00a0", "tab and space"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(normalizeDescription(utf8(input)), utf8(expected));
  }
  // Texts that differ in case, punctuation or spacing share one key.
  EXPECT_EQ(normalizeDescription(utf8("Shell Oil, #42")), normalizeDescription(utf8("shell   oil 42")));
}

TEST(TagColor, OldStoredFormsAreShownOpaque) {
  const std::pair<qint64, quint32> cases[] = {
      {0, 0xFF888888U},          {255, 0xFFFF0000U},        {0x00FF00, 0xFF00FF00U}, {0x123456, 0xFF563412U},
      {0xFFFFFF, 0xFFFFFFFFU},   {4287137928, 0xFF888888U}, {0xFFE53935, 0xFFE53935U}, {0x1000000, 0x01000000U},
  };
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(tagDisplayColor(stored), shown);
  }
}

TEST(WebAddress, OnlyHttpAndHttpsAreOpened) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://bank.example/login", "https://bank.example/login"},
      {"  HTTP://Bank.Example  ", "http://bank.example"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"bank.example", nullptr},
      {"https://", nullptr},
      {"ftp://bank.example", nullptr},
      {"   ", nullptr},
      {"http://exa mple.com", nullptr},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    const std::optional<QUrl> url = openableWebAddress(utf8(input));
    if (expected == nullptr) {
      EXPECT_EQ(url, std::nullopt);
    } else {
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(url->toString(), utf8(expected));
    }
  }
}

TEST(AccountLogin, OwnAddressFirstThenTheBanksWebsite) {
  Account account;
  Bank bank;
  bank.website = utf8(" https://first.example ");
  EXPECT_EQ(accountLoginAddress(account, &bank), QUrl(utf8("https://first.example")));
  account.loginUrl = utf8("  ");
  EXPECT_EQ(accountLoginAddress(account, &bank), QUrl(utf8("https://first.example")));
  EXPECT_EQ(accountLoginAddress(account, nullptr), std::nullopt);
  account.loginUrl = utf8("https://online.first.example/");
  EXPECT_EQ(accountLoginAddress(account, &bank), QUrl(utf8("https://online.first.example/")));
  // An address that may not be opened gives no login, not the fallback.
  account.loginUrl = utf8("file:///home/user/.ssh/id_rsa");
  EXPECT_EQ(accountLoginAddress(account, &bank), std::nullopt);
  account.loginUrl.reset();
  bank.website = utf8("");
  EXPECT_EQ(accountLoginAddress(account, &bank), std::nullopt);
}

TEST(BankCatalog, RefusesOnlyAMalformedShape) {
  const std::pair<const char*, qsizetype> cases[] = {
      {"", -1}, {"[{\"id\": ", -1}, {"{\"id\": \"a\"}", -1}, {"[1]", 0}, {"[{\"id\": \"a\"}, \"b\"]", 1},
  };
  for (const auto& [json, entry] : cases) {
    SCOPED_TRACE(json);
    const BankCatalogResult result = parseBankCatalog(QByteArray(json));
    ASSERT_TRUE(std::holds_alternative<BankCatalogError>(result));
    EXPECT_EQ(std::get<BankCatalogError>(result).entry, entry);
  }
  const BankCatalogResult empty = parseBankCatalog("[]");
  ASSERT_TRUE(std::holds_alternative<std::vector<BankCatalogEntry>>(empty));
  EXPECT_TRUE(std::get<std::vector<BankCatalogEntry>>(empty).empty());
  EXPECT_TRUE(std::holds_alternative<BankCatalogError>(loadBankCatalog(utf8("/nonexistent/banks.json"))));
}

TEST(BankCatalog, ReadsMembersAsTextsAndSeedsOnlyEntriesWithTheirOwnId) {
  const BankCatalogResult result = parseBankCatalog(
      R"([{"id": "a", "name": "Alpha", "extra": [1]},
          {"id": 12, "name": null, "country": 5.5},
          {"id": "", "name": "No id", "country": "DE"},
          {"id": "a", "name": "Alpha again", "country": "FR"},
          {"id": "n\u0000ul", "name": "Nul", "country": true},
          {"name": "Beta"}])");
  ASSERT_TRUE(std::holds_alternative<std::vector<BankCatalogEntry>>(result));
  const auto& catalog = std::get<std::vector<BankCatalogEntry>>(result);
  const std::vector<BankCatalogEntry> expected = {
      {utf8("a"), utf8("Alpha"), utf8("")},      {utf8("12"), utf8(""), utf8("5.5")},
      {utf8(""), utf8("No id"), utf8("DE")},      {utf8("a"), utf8("Alpha again"), utf8("FR")},
      {QStringLiteral("n") + QChar(u'\0') + QStringLiteral("ul"), utf8("Nul"), utf8("true")},
      {utf8(""), utf8("Beta"), utf8("")}};
  EXPECT_EQ(catalog, expected);
  // Only the first "a" and "12" seed a row: a row's uid derives from its id.
  QStringList seeded;
  for (const BanksCompanion& row : bankSeedRows(catalog)) seeded << row.catalogId.value().value_or(utf8("?"));
  EXPECT_EQ(seeded, (QStringList{utf8("12"), utf8("a")}));
}

TEST(BankCatalog, SeedRowsAreTheFirstFiveHundredByNameWithDerivedUids) {
  std::vector<BankCatalogEntry> catalog;
  for (int i = 0; i < 510; ++i) {
    // Names "bank 509" … "Bank 000": mixed case, so a case-sensitive order would differ.
    const int n = 509 - i;
    catalog.push_back({QStringLiteral("id-%1").arg(n), QStringLiteral("%1ank %2").arg(QChar(n % 2 ? u'b' : u'B')).arg(n, 3, 10, QLatin1Char('0')),
                       utf8("Utopia")});
  }
  const std::vector<BanksCompanion> rows = bankSeedRows(catalog);
  ASSERT_EQ(rows.size(), 500U);
  EXPECT_EQ(rows.front().name.value(), utf8("Bank 000"));
  EXPECT_EQ(rows[1].name.value(), utf8("bank 001"));
  EXPECT_EQ(rows.back().name.value(), utf8("bank 499"));
  const BanksCompanion& first = rows.front();
  EXPECT_EQ(first.catalogId.value(), utf8("id-0"));
  EXPECT_EQ(first.country.value(), utf8("Utopia"));
  EXPECT_EQ(first.uid.value(), derivedUid(utf8("bank:catalog"), {utf8("id-0")}));
  EXPECT_EQ(first.updatedAt.value(), StoredMoment(0));
  EXPECT_FALSE(first.address.present());
  EXPECT_FALSE(first.deletedAt.present());
  // The same catalogue seeds the same rows on every device.
  EXPECT_EQ(bankSeedRows(catalog), rows);
}

TEST(BankCatalog, ShippedCatalogueSeedsAnEmptyTable) {
  const BankCatalogResult result = loadBankCatalog(qEnvironmentVariable("PV_BANK_CATALOG"));
  ASSERT_TRUE(std::holds_alternative<std::vector<BankCatalogEntry>>(result))
      << std::get<BankCatalogError>(result).reason.toStdString();
  const auto& catalog = std::get<std::vector<BankCatalogEntry>>(result);
  ASSERT_FALSE(catalog.empty());

  testing::TestDatabase database;
  Connection connection = testing::memoryConnection();
  BanksTable banks{database};
  connection.execute(banks.createStatement());
  std::set<QString> uids;
  for (const BanksCompanion& companion : bankSeedRows(catalog)) {
    banks.insert(connection, companion);
    uids.insert(companion.uid.value().value());
  }
  EXPECT_EQ(uids.size(), catalog.size());
  Statement select = connection.prepare("SELECT * FROM banks ORDER BY id LIMIT 1");
  ASSERT_TRUE(select.step());
  const Bank bank = banks.map(select.row());
  EXPECT_EQ(bank.updatedAt, StoredMoment(0));
  EXPECT_EQ(bank.address, utf8(""));
  EXPECT_EQ(bank.comment, std::nullopt);
  EXPECT_TRUE(bank.catalogId.has_value());
  EXPECT_EQ(database.defaults.issued(), 0);  // no random uid was drawn
}

}  // namespace
}  // namespace pv
