#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/category_learning_rules_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/testing/test_database.h"
#include "database/tests/database_test_values.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::kDay;
using testing::kDayStored;
using testing::kStamp;
using testing::TestDatabase;
using testing::utf8;

// Every table of these tests with the parents they refer to, created in
// declaration order, with one row in each parent.
class LedgerTables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TableBase* table : std::initializer_list<const TableBase*>{
             &portfolios, &currencies, &rates, &banks, &groups, &accounts, &categories, &payees, &transactions,
             &splits, &attachments, &tags, &transactionTags, &rules}) {
      connection.execute(table->createStatement());
    }
    portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
    currencies.insert(connection, CurrenciesCompanion::insert(QStringLiteral("USD"), QStringLiteral("US Dollar")));
    banks.insert(connection, BanksCompanion::insert(QStringLiteral("First Bank")));
    groups.insert(connection, AccountGroupsCompanion::insert(QStringLiteral("Bank accounts")));
    accounts.insert(connection, AccountsCompanion::insert(QStringLiteral("Checking")));
    accounts.insert(connection, AccountsCompanion::insert(QStringLiteral("Savings")));
    categories.insert(connection, CategoriesCompanion::insert(QStringLiteral("Food")));
    payees.insert(connection, PayeesCompanion::insert(QStringLiteral("Grocer")));
    transactions.insert(connection, TransactionsCompanion::insert(1, kDay, 2, Decimal::parse("12.5").value()));
    tags.insert(connection, TagsCompanion::insert(QStringLiteral("Trip")));
  }

  qint64 count(const QString& table) {
    Statement statement = connection.prepare(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    EXPECT_TRUE(statement.step());
    return statement.row().integer(0);
  }

  // The stored values of one row, keyed by column in column order.
  ColumnMap stored(const TableBase& table, qint64 id) {
    Statement select = connection.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table.sqlName()));
    select.bind(1, id);
    EXPECT_TRUE(select.step());
    ColumnMap values;
    for (const Column& column : table.columns()) {
      values.push_back({column.sqlName, select.row().value(select.row().indexOf(QString::fromUtf8(column.sqlName)))});
    }
    return values;
  }

  QString lastUid() const { return QStringLiteral("%1").arg(database.defaults.issued(), 32, 10, QLatin1Char('0')); }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  PortfoliosTable portfolios{database};
  CurrenciesTable currencies{database};
  ExchangeRatesTable rates{database};
  BanksTable banks{database};
  AccountGroupsTable groups{database};
  AccountsTable accounts{database};
  CategoriesTable categories{database};
  PayeesTable payees{database};
  TransactionsTable transactions{database};
  TransactionSplitsTable splits{database};
  TransactionAttachmentsTable attachments{database};
  TagsTable tags{database};
  TransactionTagsTable transactionTags{database};
  CategoryLearningRulesTable rules{database};
};

// An insert that gives only the required columns stores the SQL and client
// defaults of every other column, and its row maps back to its record.
TEST_F(LedgerTables, InsertOfTheRequiredColumnsStoresTheDefaults) {
  const SqlValue null = SqlNull{};
  const SqlValue stamp = kStamp;
  struct Case {
    const TableBase* table;
    std::function<qint64()> insert;
    std::function<qint64(qint64)> mappedId;
    std::function<ColumnMap(const SqlValue& uid)> expected;
  };
  const auto mapped = [this](const auto& table) {
    return [this, &table](qint64 id) {
      Statement select = connection.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table.sqlName()));
      select.bind(1, id);
      EXPECT_TRUE(select.step());
      return table.map(select.row()).id;
    };
  };
  const Decimal amount = Decimal::parse("12.5").value();
  const Case cases[] = {
      {&currencies, [&] { return currencies.insert(connection, CurrenciesCompanion::insert(utf8("CHF"), utf8("Swiss Franc"))); },
       mapped(currencies),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}}, {"code", utf8("CHF")}, {"name", utf8("Swiss Franc")}, {"symbol", utf8("")},
                          {"decimal_places", qint64{2}}, {"uid", uid}, {"updated_at", stamp}};
       }},
      {&rates, [&] { return rates.insert(connection, ExchangeRatesCompanion::insert(1, 2, kDay, Decimal::parse("1.250").value())); },
       mapped(rates),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{1}}, {"from_currency_id", qint64{1}}, {"to_currency_id", qint64{2}},
                          {"date", kDayStored}, {"rate", utf8("1.25")}, {"uid", uid}, {"updated_at", stamp},
                          {"deleted_at", null}};
       }},
      {&banks, [&] { return banks.insert(connection, BanksCompanion::insert(utf8("Second Bank"))); }, mapped(banks),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}},      {"catalog_id", null},    {"name", utf8("Second Bank")},
                          {"country", utf8("")},  {"address", utf8("")},   {"phone", utf8("")},
                          {"website", utf8("")},  {"comment", null},       {"bank_number", null},
                          {"swift_code", null},   {"transfer_code", null}, {"uid", uid},
                          {"updated_at", stamp},  {"deleted_at", null}};
       }},
      {&accounts, [&] { return accounts.insert(connection, AccountsCompanion::insert(utf8("Cash"))); }, mapped(accounts),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{3}},         {"portfolio_id", qint64{1}}, {"name", utf8("Cash")},
                          {"group_id", null},        {"currency_id", null},       {"bank_id", null},
                          {"initial_balance", utf8("0")}, {"number", utf8("")},   {"is_closed", qint64{0}},
                          {"comment", utf8("")},     {"balance_limit", utf8("0")}, {"apr", utf8("0")},
                          {"sort_order", qint64{0}}, {"uid", uid},                {"updated_at", stamp},
                          {"deleted_at", null},      {"login_url", null},         {"account_type", null}};
       }},
      {&categories, [&] { return categories.insert(connection, CategoriesCompanion::insert(utf8("Vehicle:Mileage"))); },
       mapped(categories),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}},     {"portfolio_id", null}, {"name", utf8("Vehicle:Mileage")},
                          {"budget_limit", utf8("0")}, {"budget_period", null}, {"notes", null},
                          {"code", null},        {"vat", null},          {"uid", uid},
                          {"updated_at", stamp}, {"deleted_at", null}};
       }},
      {&payees, [&] { return payees.insert(connection, PayeesCompanion::insert(utf8("Baker"))); }, mapped(payees),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}},    {"portfolio_id", null}, {"name", utf8("Baker")},
                          {"is_active", qint64{1}}, {"comment", utf8("")}, {"default_category_id", null},
                          {"street", null},     {"city", null},         {"state", null},
                          {"zip", null},        {"country", null},      {"home_phone", null},
                          {"work_phone", null}, {"mobile_phone", null}, {"email", null},
                          {"website", null},    {"uid", uid},           {"updated_at", stamp},
                          {"deleted_at", null}};
       }},
      {&transactions, [&] { return transactions.insert(connection, TransactionsCompanion::insert(2, kDay, 1, amount)); },
       mapped(transactions),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}},          {"account_id", qint64{2}},   {"date", kDayStored},
                          {"type", qint64{1}},        {"state", qint64{0}},        {"payee_id", null},
                          {"category_id", null},      {"amount", utf8("12.5")},    {"number", utf8("")},
                          {"comment", utf8("")},      {"transfer_number", null},   {"transfer_account_id", null},
                          {"transfer_amount", null},  {"transfer_state", null},    {"capture_uid", null},
                          {"plaid_transaction_id", null}, {"fitid", null},        {"uid", uid},
                          {"updated_at", stamp},      {"deleted_at", null}};
       }},
      {&splits, [&] { return splits.insert(connection, {.transactionId = 1, .amount = amount}); }, mapped(splits),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{1}},  {"transaction_id", qint64{1}}, {"category_id", null},
                          {"transfer_account_id", null}, {"amount", utf8("12.5")}, {"comment", utf8("")},
                          {"uid", uid},       {"updated_at", stamp}};
       }},
      {&attachments,
       [&] { return attachments.insert(connection, TransactionAttachmentsCompanion::insert(utf8("receipt.PDF"), utf8("receipt.PDF"))); },
       mapped(attachments),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{1}},           {"transaction_id", null},     {"file_name", utf8("receipt.PDF")},
                          {"stored_path", utf8("receipt.PDF")}, {"mime_type", utf8("")}, {"added_at", stamp},
                          {"uid", uid},                {"updated_at", stamp},        {"deleted_at", null},
                          {"blob_id", null},           {"blob_content_length", null}, {"blob_content_type", null},
                          {"blob_wrap_v", null},       {"blob_wrap_nonce", null},    {"blob_wrapped_key", null},
                          {"blob_base_nonce", null},   {"capture_merchant", null},   {"capture_amount", null},
                          {"capture_date", null},      {"capture_currency", null}};
       }},
      {&tags, [&] { return tags.insert(connection, TagsCompanion::insert(utf8(""))); }, mapped(tags),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{2}}, {"name", utf8("")}, {"color", qint64{4287137928}},
                          {"uid", uid},      {"updated_at", stamp}, {"deleted_at", null}};
       }},
      {&transactionTags, [&] { return transactionTags.insert(connection, TransactionTagsCompanion::insert(1, 1)); },
       mapped(transactionTags),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{1}}, {"transaction_id", qint64{1}}, {"tag_id", qint64{1}},
                          {"uid", uid},      {"updated_at", stamp}};
       }},
      {&rules, [&] { return rules.insert(connection, CategoryLearningRulesCompanion::insert(1)); }, mapped(rules),
       [&](const SqlValue& uid) {
         return ColumnMap{{"id", qint64{1}},  {"payee_id", null},  {"normalized_description", null},
                          {"category_id", qint64{1}}, {"hit_count", qint64{1}}, {"uid", uid},
                          {"updated_at", stamp}, {"deleted_at", null}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table->sqlName().toStdString());
    const qint64 id = c.insert();
    const ColumnMap expected = c.expected(SqlValue(lastUid()));
    ASSERT_EQ(expected.size(), c.table->columns().size());
    const ColumnMap actual = stored(*c.table, id);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].name, expected[i].name);
      EXPECT_EQ(describeSqlValue(actual[i].value), describeSqlValue(expected[i].value)) << expected[i].name;
    }
    EXPECT_EQ(c.mappedId(id), id);
  }
}

TEST_F(LedgerTables, DefinitionsCarryTheirDefaultsAndChecks) {
  EXPECT_EQ(tags.createStatement(),
            utf8("CREATE TABLE IF NOT EXISTS \"tags\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                 "\"name\" TEXT NOT NULL, \"color\" INTEGER NOT NULL DEFAULT 4287137928, \"uid\" TEXT NULL, "
                 "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL);"));
  const QString payeesDefinition = payees.createStatement();
  EXPECT_TRUE(payeesDefinition.contains(utf8("\"is_active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"is_active\" IN (0, 1))")));
  EXPECT_TRUE(payeesDefinition.contains(utf8("\"default_category_id\" INTEGER NULL REFERENCES categories (id)")));
  EXPECT_TRUE(attachments.createStatement().contains(
      utf8("\"transaction_id\" INTEGER NULL REFERENCES transactions (id), \"file_name\" TEXT NOT NULL, "
           "\"stored_path\" TEXT NOT NULL, \"mime_type\" TEXT NOT NULL DEFAULT ''")));
  EXPECT_TRUE(accounts.createStatement().contains(
      utf8("\"is_closed\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_closed\" IN (0, 1)), \"comment\" TEXT NOT NULL DEFAULT '', "
           "\"balance_limit\" TEXT NOT NULL DEFAULT '0'")));
  // The code length is the program's check, not the database's.
  EXPECT_TRUE(currencies.createStatement().contains(utf8("\"code\" TEXT NOT NULL, ")));
}

TEST_F(LedgerTables, CurrencyCodesAreOneToEightCharacters) {
  struct Case {
    const char* code;
    const char* failure;  // nullptr: accepted
  };
  const Case cases[] = {{"ABCDEFGH", nullptr}, {"x", nullptr}, {"", "Must at least be 1 characters long."},
                        {"ABCDEFGHI", "Must at most be 8 characters long."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const qint64 before = count(utf8("currencies"));
    const CurrenciesCompanion row = CurrenciesCompanion::insert(utf8(c.code), utf8("Custom"));
    if (c.failure == nullptr) {
      EXPECT_TRUE(currencies.validateIntegrity(row, true).passed());
      currencies.insert(connection, row);
      EXPECT_EQ(count(utf8("currencies")), before + 1);
    } else {
      EXPECT_EQ(currencies.validateIntegrity(row, true).messageFor("code"), utf8(c.failure));
      EXPECT_THROW(currencies.insert(connection, row), InvalidDataError);
      EXPECT_EQ(count(utf8("currencies")), before);
    }
  }
}

TEST_F(LedgerTables, MissingRequiredColumnsAreNamedByField) {
  EXPECT_EQ(attachments.validateIntegrity(TransactionAttachmentsCompanion{.mimeType = utf8("image/png")}, true)
                .failures.size(),
            2U);
  const IntegrityResult transaction =
      transactions.validateIntegrity(TransactionsCompanion{.date = kDay, .amount = Decimal()}, true);
  ASSERT_EQ(transaction.failures.size(), 2U);
  EXPECT_EQ(transaction.failures[0].field, "accountId");
  EXPECT_EQ(transaction.failures[1].field, "type");
  EXPECT_TRUE(transactions.validateIntegrity(TransactionsCompanion{.date = kDay}, false).passed());
  EXPECT_EQ(transactionTags.validateIntegrity(TransactionTagsCompanion{.tagId = 1}, true).messageFor("transactionId"),
            utf8("This value was required, but isn't present"));
  EXPECT_EQ(rules.validateIntegrity(CategoryLearningRulesCompanion{.payeeId = 1}, true).failures.at(0).field,
            "categoryId");

  // Converter columns are left to the database: a transaction without a day
  // passes the check and meets the NOT NULL constraint.
  const TransactionsCompanion noDay{.accountId = 1, .type = 2, .amount = Decimal()};
  EXPECT_TRUE(transactions.validateIntegrity(noDay, true).passed());
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    transactions.insert(connection, noDay);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
  EXPECT_EQ(count(utf8("transactions")), 1);
}

// A reference to a missing row is refused by the database and nothing of the
// write remains; nor can a referenced parent be removed.
TEST_F(LedgerTables, ForeignKeyRefusalsLeaveNothingWritten) {
  const Decimal one = Decimal::parse("1").value();
  struct Case {
    const char* what;
    const char* table;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"rate from", "exchange_rates", [&] { rates.insert(connection, ExchangeRatesCompanion::insert(9, 1, kDay, one)); }},
      {"rate to", "exchange_rates", [&] { rates.insert(connection, ExchangeRatesCompanion::insert(1, 9, kDay, one)); }},
      {"account portfolio", "accounts", [&] { accounts.insert(connection, AccountsCompanion::insert(utf8("x"), {.portfolioId = 9})); }},
      {"account group", "accounts", [&] { accounts.insert(connection, AccountsCompanion::insert(utf8("x"), {.groupId = qint64{9}})); }},
      {"account currency", "accounts", [&] { accounts.insert(connection, AccountsCompanion::insert(utf8("x"), {.currencyId = qint64{9}})); }},
      {"account bank", "accounts", [&] { accounts.insert(connection, AccountsCompanion::insert(utf8("x"), {.bankId = qint64{9}})); }},
      {"category portfolio", "categories", [&] { categories.insert(connection, CategoriesCompanion::insert(utf8("x"), {.portfolioId = qint64{9}})); }},
      {"payee category", "payees", [&] { payees.insert(connection, PayeesCompanion::insert(utf8("x"), {.defaultCategoryId = qint64{9}})); }},
      {"payee portfolio", "payees", [&] { payees.insert(connection, PayeesCompanion::insert(utf8("x"), {.portfolioId = qint64{9}})); }},
      {"transaction account", "transactions", [&] { transactions.insert(connection, TransactionsCompanion::insert(9, kDay, 2, one)); }},
      {"transaction payee", "transactions", [&] { transactions.insert(connection, TransactionsCompanion::insert(1, kDay, 2, one, {.payeeId = qint64{9}})); }},
      {"transaction category", "transactions", [&] { transactions.insert(connection, TransactionsCompanion::insert(1, kDay, 2, one, {.categoryId = qint64{9}})); }},
      {"transfer account", "transactions", [&] { transactions.insert(connection, TransactionsCompanion::insert(1, kDay, 3, one, {.transferAccountId = qint64{9}})); }},
      {"split transaction", "transaction_splits", [&] { splits.insert(connection, {.transactionId = 9, .amount = one}); }},
      {"split category", "transaction_splits", [&] { splits.insert(connection, {.transactionId = 1, .categoryId = qint64{9}, .amount = one}); }},
      {"split account", "transaction_splits", [&] { splits.insert(connection, {.transactionId = 1, .transferAccountId = qint64{9}, .amount = one}); }},
      {"attachment transaction", "transaction_attachments", [&] { attachments.insert(connection, TransactionAttachmentsCompanion::insert(utf8("a.png"), utf8("a.png"), {.transactionId = qint64{9}})); }},
      {"link transaction", "transaction_tags", [&] { transactionTags.insert(connection, TransactionTagsCompanion::insert(9, 1)); }},
      {"link tag", "transaction_tags", [&] { transactionTags.insert(connection, TransactionTagsCompanion::insert(1, 9)); }},
      {"rule payee", "category_learning_rules", [&] { rules.insert(connection, CategoryLearningRulesCompanion::insert(1, {.payeeId = qint64{9}})); }},
      {"rule category", "category_learning_rules", [&] { rules.insert(connection, CategoryLearningRulesCompanion::insert(9)); }},
      {"update to a missing account", "transactions", [&] { transactions.update(connection, {.accountId = 9}, u"id = ?", {qint64{1}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 before = count(utf8(c.table));
    try {
      c.write();
      ADD_FAILURE() << "written";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_EQ(count(utf8(c.table)), before);
  }
  Statement account = connection.prepare("SELECT account_id FROM transactions WHERE id = 1");
  ASSERT_TRUE(account.step());
  EXPECT_EQ(account.row().integer(0), 1);

  // A parent with children cannot go; once they are gone it can.
  transactionTags.insert(connection, TransactionTagsCompanion::insert(1, 1));
  attachments.insert(connection, TransactionAttachmentsCompanion::insert(utf8("a.png"), utf8("a.png"), {.transactionId = qint64{1}}));
  EXPECT_THROW(connection.execute("DELETE FROM tags WHERE id = 1;"), DatabaseError);
  EXPECT_THROW(connection.execute("DELETE FROM transactions WHERE id = 1;"), DatabaseError);
  EXPECT_EQ(count(utf8("tags")), 1);
  connection.execute("DELETE FROM transaction_tags; DELETE FROM transaction_attachments;");
  connection.execute("DELETE FROM tags WHERE id = 1;");
  connection.execute("DELETE FROM transactions WHERE id = 1;");
  EXPECT_EQ(count(utf8("transactions")), 0);
}

TEST_F(LedgerTables, NullableConverterColumnsKeepNull) {
  const qint64 id = transactions.insert(
      connection, TransactionsCompanion::insert(1, kDay, 3, Decimal::parse("100").value(),
                                                {.transferAccountId = qint64{2}, .transferAmount = std::nullopt}));
  Statement select = connection.prepare("SELECT * FROM transactions WHERE id = ?");
  select.bind(1, id);
  ASSERT_TRUE(select.step());
  const Transaction row = transactions.map(select.row());
  EXPECT_FALSE(row.transferAmount.has_value());
  EXPECT_EQ(row.date, kDay);

  const qint64 attachment = attachments.insert(
      connection, TransactionAttachmentsCompanion::insert(utf8("r.jpg"), utf8("r.jpg"),
                                                          {.captureAmount = Decimal::parse("4.50").value(),
                                                           .captureDate = std::optional<QDate>(kDay)}));
  Statement read = connection.prepare("SELECT * FROM transaction_attachments WHERE id = ?");
  read.bind(1, attachment);
  ASSERT_TRUE(read.step());
  const TransactionAttachment stored = attachments.map(read.row());
  EXPECT_EQ(stored.captureAmount, Decimal::parse("4.5"));
  EXPECT_EQ(stored.captureDate, kDay);
  EXPECT_FALSE(stored.captureMerchant.has_value());
}

}  // namespace
}  // namespace pv
