// The account form's rules below the screen: the fields' words, the opening
// values and what a save writes, refuses or asks.
#include "ledger/editing/account_editor.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

#include "app/text/app_localizations_en.h"
#include "core/tests/test_values.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<const AppLocalizations> english() { return std::make_shared<AppLocalizationsEn>(); }

AccountEditor newAccount(const QString& code, NumberMarks marks = {}) {
  AccountEditor editor(std::nullopt, code, std::move(marks), english());
  editor.openCurrency();
  return editor;
}

Account storedAccount(qint64 id, const char* name, std::optional<qint64> groupId) {
  Account account;
  account.id = id;
  account.name = QString::fromLatin1(name);
  account.groupId = groupId;
  return account;
}

QString& fieldText(AccountFields& fields, AccountField field) {
  switch (field) {
    case AccountField::balance:
      return fields.balance;
    case AccountField::limit:
      return fields.limit;
    case AccountField::apr:
      return fields.apr;
    case AccountField::loginUrl:
      return fields.loginUrl;
    case AccountField::name:
      break;
  }
  return fields.name;
}

TEST(AccountEditorChecks, EachFieldIsWordedAsTheFormShowsIt) {
  struct Case {
    const char* code;
    AccountField field;
    const char* text;
    const char* words;  // empty: accepted
  };
  // The document writes "1.234,5": a dot groups, a comma marks decimals.
  const Case cases[] = {
      {"USD", AccountField::apr, "1.234", "1.234 can be read two ways. Type 1,234 or 1234."},
      {"KWD", AccountField::balance, "1.234", "1.234 can be read two ways. Type 1,234 or 1234."},
      {"USD", AccountField::balance, "1.234", ""},  // two places: only the grouped reading fits
      {"USD", AccountField::balance, "1,234", "Opening balance allows at most 2 decimal places."},
      {"USD", AccountField::limit, "2,505", "Balance limit allows at most 2 decimal places."},
      {"JPY", AccountField::balance, "3,5", "Opening balance takes whole numbers only, with no decimals."},
      {"USD", AccountField::apr, "1,23456", "APR allows at most 4 decimal places."},
      {"USD", AccountField::balance, "abc", "Opening balance must be a valid number."},
      {"USD", AccountField::limit, "-1.250,5", ""},
      {"USD", AccountField::apr, "10/4", ""},
      {"USD", AccountField::loginUrl, "javascript:alert(1)", "Enter a valid http(s) URL."},
      {"USD", AccountField::loginUrl, "https://bank.example", ""},
      {"USD", AccountField::name, "   ", "Account name is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.text);
    AccountEditor editor = newAccount(QString::fromLatin1(c.code), NumberMarks{u","_s, u"."_s});
    editor.fields().name = u"Checking"_s;
    fieldText(editor.fields(), c.field) = QString::fromUtf8(c.text);
    const AccountChecks checks = editor.validate();
    const auto words = checks.fieldErrors.find(c.field);
    EXPECT_EQ(words != checks.fieldErrors.end() ? words->second : QString(), QString::fromUtf8(c.words));
    EXPECT_EQ(checks.fieldErrors.size(), *c.words == '\0' ? 0u : 1u) << "only the field's own words";
  }
}

TEST(AccountEditorChecks, AStoredAmountStandsAtAnyPlacesAndANewBankNeedsAShortName) {
  Account stored = storedAccount(1, "Checking", 10);
  stored.initialBalance = testing::dec("1.005");
  AccountEditor editor(stored, std::nullopt, NumberMarks{}, english());
  editor.openCurrency();
  EXPECT_EQ(editor.fields().balance, u"1.005"_s);
  EXPECT_TRUE(editor.validate().ok()) << "the stored value, finer than USD";
  editor.fields().balance = u"1.006"_s;
  EXPECT_EQ(editor.validate().fieldErrors.at(AccountField::balance),
            u"Opening balance allows at most 2 decimal places."_s);

  editor.fields().balance = u"1.005"_s;
  editor.fields().bank = AccountBankChoice{std::nullopt, {}, QString(201, u'b'), {}};
  const AccountChecks checks = editor.validate();
  EXPECT_TRUE(checks.fieldErrors.empty());
  ASSERT_TRUE(checks.formError.has_value()) << "the form's line words a bank name too long";
  editor.fields().bank->name = u"First Bank"_s;
  EXPECT_TRUE(editor.validate().ok());
}

TEST(AccountEditorOpening, ANewAccountStartsAtZeroInTheDefaultCurrencyAndTheFirstGroup) {
  AccountEditor fresh = newAccount(QString());
  EXPECT_EQ(fresh.fields().currencyCode, u"USD"_s) << "no default: USD";
  EXPECT_EQ((QStringList{fresh.fields().balance, fresh.fields().limit, fresh.fields().apr}),
            (QStringList{u"0"_s, u"0"_s, u"0"_s}));
  EXPECT_FALSE(fresh.openGroup({})) << "none to take: the default group is made";
  EXPECT_TRUE(fresh.openGroup({7, 3}));
  EXPECT_EQ(fresh.fields().groupId, 7);

  Account stored = storedAccount(2, "Savings", 10);
  stored.currencyId = 2;
  AccountEditor editing(stored, u"EUR"_s, NumberMarks{}, english());
  Currency yen;
  yen.id = 2;
  yen.code = u"JPY"_s;
  yen.decimalPlaces = 0;
  editing.setCurrencies({yen});
  editing.openCurrency();
  EXPECT_EQ(editing.fields().currencyCode, u"JPY"_s) << "the stored currency before the default";
  EXPECT_EQ(editing.currencyDigits(), 0);
  EXPECT_TRUE(editing.openGroup({7}));
  EXPECT_EQ(editing.fields().groupId, 10) << "the stored group stays";
}

class AccountEditorSave : public testsupport::LedgerDocumentTest {
 protected:
  AccountEditorSave() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
         "(10, 1, 'Daily', 0, 'g10', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, portfolio_id, group_id, sort_order, initial_balance, updated_at) "
         "VALUES (1, 'Checking', 'a1', 1, 10, 0, '100', 1), (2, 'Savings', 'a2', 1, 10, 1, '250.5', 1)"_s);
  }
  AccountSaveResult save(const AccountEditor& editor, bool confirmed = false) {
    return editor.save(*db, confirmed).result();
  }
  static QString refusal(const AccountSaveResult& result) {
    const auto* refused = std::get_if<AccountSaveRefused>(&result);
    return refused != nullptr ? refused->words : u"(not refused)"_s;
  }

};

TEST_F(AccountEditorSave, ANewAccountIsAddedWithItsCurrencyUnlessTheNameIsTaken) {
  AccountEditor editor = newAccount(u"EUR"_s);
  editor.fields().name = u"Checking"_s;
  editor.fields().groupId = 10;
  editor.fields().balance = u"10/4"_s;
  editor.fields().limit = QString();
  editor.fields().loginUrl = u"  "_s;
  EXPECT_EQ(refusal(save(editor)), u"An account named \"Checking\" already exists."_s);

  editor.fields().name = u" checking "_s;
  const AccountSaveResult result = save(editor);
  const auto* saved = std::get_if<AccountSaved>(&result);
  ASSERT_NE(saved, nullptr) << refusal(result).toStdString();
  EXPECT_EQ(cells(u"SELECT a.name, a.initial_balance, a.balance_limit, a.login_url, c.code, a.group_id "
                  "FROM accounts a JOIN currencies c ON c.id = a.currency_id WHERE a.id = %1"_s.arg(saved->id)),
            u"checking|2.5|0|-|EUR|10"_s);
}

TEST_F(AccountEditorSave, WhatTheAccountWouldNameMustStillBeThereAndARefusalLeavesNoTrace) {
  exec(u"INSERT INTO banks (id, name, country, address, phone, website, uid, updated_at, deleted_at) VALUES "
       "(5, 'Gone Bank', 'US', '', '', '', 'b5', 1, 2)"_s);
  const QString currenciesBefore = cells(u"SELECT code FROM currencies ORDER BY id"_s);
  struct Case {
    std::optional<qint64> groupId;
    std::optional<AccountBankChoice> bank;
    const char* words;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Choose an account group."},
      {11, std::nullopt, "Choose an account group."},
      // The currency is made before the bank is found gone: both roll back.
      {10, AccountBankChoice{5, {}, u"Gone Bank"_s, {}}, "The chosen bank was deleted. Choose another or none."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    AccountEditor editor = newAccount(u"NOK"_s);
    editor.fields().name = u"Travel"_s;
    editor.fields().groupId = c.groupId;
    editor.fields().bank = c.bank;
    EXPECT_EQ(refusal(save(editor)), QString::fromLatin1(c.words));
  }
  EXPECT_EQ(cells(u"SELECT COUNT(*) FROM accounts"_s), u"2"_s);
  EXPECT_EQ(cells(u"SELECT code FROM currencies ORDER BY id"_s), currenciesBefore);

  // A group deleted while the form was open counts as none.
  AccountEditor editing(storedAccount(1, "Checking", 10), std::nullopt, NumberMarks{}, english());
  editing.openCurrency();
  exec(u"UPDATE account_groups SET deleted_at = 5 WHERE id = 10"_s);
  EXPECT_EQ(refusal(save(editing)), u"Choose an account group."_s);
  EXPECT_EQ(cells(u"SELECT group_id, currency_id FROM accounts WHERE id = 1"_s), u"10|-"_s);
}

TEST_F(AccountEditorSave, AChangedCurrencyIsAskedFirstAndWrittenOnlyWhenConfirmed) {
  Account stored = storedAccount(2, "Savings", 10);
  stored.initialBalance = testing::dec("250.5");
  AccountEditor editor(stored, QString(), NumberMarks{}, english());
  editor.openCurrency();
  editor.fields().currencyCode = u"JPY"_s;
  const AccountSaveResult asked = save(editor);
  const auto* question = std::get_if<AccountCurrencyQuestion>(&asked);
  ASSERT_NE(question, nullptr) << refusal(asked).toStdString();
  EXPECT_TRUE(question->body.startsWith(u"\u201cSavings\u201d will show its amounts in JPY"_s))
      << question->body.toStdString();
  EXPECT_TRUE(question->body.contains(u"rounded"_s)) << "250.5 is finer than yen";
  EXPECT_EQ(cells(u"SELECT currency_id FROM accounts WHERE id = 2"_s), u"-"_s) << "asking writes nothing";

  ASSERT_TRUE(std::holds_alternative<AccountSaved>(save(editor, true)));
  EXPECT_EQ(cells(u"SELECT c.code FROM accounts a JOIN currencies c ON c.id = a.currency_id WHERE a.id = 2"_s),
            u"JPY"_s);
}

}  // namespace
}  // namespace pv
