#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <variant>

#include "core/tests/test_values.h"
#include "database/access/money/money_styles.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/access/transactions/transaction_save.h"
#include "database/engine/state_error.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kCommaMarks;

// Accounts 1 (no currency, so USD), 2 and 5 in euros, 3 in yen, 4 in another
// portfolio; tags 1 and 2. Each case starts from payee "Known", category
// "Food" and four stored rows: 100 a withdrawal with tag 1, 101 a split
// withdrawal (Food 60, Food 40), 102 a transfer euros to yen and 103 a
// transfer between the two euro accounts whose stored transfer amount
// differs from its amount.
class TransactionSave : public testing::StampedDocument {
 protected:
  TransactionSave() {
    exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places, uid, updated_at) VALUES "
         "(1, 'EUR', 'Euro', '€', 2, 'c1', 1), (2, 'JPY', 'Yen', '¥', 0, 'c2', 1)");
    exec("INSERT INTO accounts (id, portfolio_id, name, currency_id, uid, updated_at) VALUES "
         "(2, 1, 'Bank', 1, 'a2', 1), (3, 1, 'Yen', 2, 'a3', 1), (4, 2, 'Far', NULL, 'a4', 1), "
         "(5, 1, 'Savings', 1, 'a5', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'a', 'g1', 1), (2, 'b', 'g2', 1)");
    reset();
  }

  void reset() {
    for (const char* sql : {
             "DELETE FROM transaction_tags", "DELETE FROM transaction_splits", "DELETE FROM transactions",
             "DELETE FROM payees", "DELETE FROM categories", "DELETE FROM settings WHERE key = 'children.cleared'",
             "INSERT INTO payees (id, name, uid, updated_at) VALUES (1, 'Known', 'py1', 1)",
             "INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'cy1', 1)",
             "INSERT INTO transactions (id, account_id, date, type, state, payee_id, category_id, amount, number, "
             "comment, transfer_account_id, transfer_amount, transfer_state, uid, updated_at) VALUES "
             "(100, 1, 1709632800, 2, 1, 1, 1, '25', '7', 'old', NULL, NULL, NULL, 't100', 1), "
             "(101, 1, 1709632800, 2, 0, 1, NULL, '100', '', '', NULL, NULL, NULL, 't101', 1), "
             "(102, 2, 1709632800, 3, 1, 1, NULL, '10', '', '', 3, '1500', 0, 't102', 1), "
             "(103, 2, 1709632800, 3, 0, NULL, NULL, '10', '', '', 5, '9', 2, 't103', 1)",
             "INSERT INTO transaction_splits (transaction_id, category_id, amount, uid) VALUES "
             "(101, 1, '60', 's1'), (101, 1, '40', 's2')",
             "INSERT INTO transaction_tags (transaction_id, tag_id, uid, updated_at) VALUES (100, 1, 'l1', 1)",
         }) {
      exec(QString::fromUtf8(sql));
    }
  }

  Transaction stored(qint64 id) { return readTransactionForEdit(*db, id).result()->transaction; }

  static TransactionSaveInput withdrawal(qint64 account = 1, const char* amount = "100") {
    return TransactionSaveInput{.accountId = account, .date = day("2024-03-10"), .amount = dec(amount)};
  }

  static TransactionSaveInput transfer(qint64 from, qint64 to, const char* amount,
                                       std::optional<Decimal> transferAmount) {
    return TransactionSaveInput{.accountId = from,
                                .date = day("2024-03-10"),
                                .type = TransactionType::transfer,
                                .amount = dec(amount),
                                .transferAccountId = to,
                                .transferAmount = std::move(transferAmount)};
  }

  static ReplaceSplits lines(std::vector<SplitLineInput> typed) { return ReplaceSplits{std::move(typed)}; }

  // The row as "type amount day payee= cat= state= to= transfer-amount tstate= #number comment".
  std::optional<QString> rowText(qint64 id) {
    return text(QStringLiteral(
                    "SELECT t.type || ' ' || t.amount || ' ' || date(t.date, 'unixepoch') || ' payee=' || "
                    "ifnull(p.name, '-') || ' cat=' || ifnull(c.name, '-') || ' state=' || t.state || ' to=' || "
                    "ifnull(t.transfer_account_id, '-') || ' ' || ifnull(t.transfer_amount, '-') || ' tstate=' || "
                    "ifnull(t.transfer_state, '-') || ' #' || t.number || ' ' || t.comment FROM transactions t "
                    "LEFT JOIN payees p ON p.id = t.payee_id LEFT JOIN categories c ON c.id = t.category_id "
                    "WHERE t.id = ?"),
                {id});
  }

  QString linesText(qint64 id) {
    return text(QStringLiteral("SELECT group_concat(x, '; ') FROM (SELECT ifnull(c.name, ifnull('->' || "
                               "s.transfer_account_id, '-')) || ' ' || s.amount || ifnull(' ' || nullif(s.comment, ''), "
                               "'') AS x FROM transaction_splits s LEFT JOIN categories c ON c.id = s.category_id "
                               "WHERE s.transaction_id = ? ORDER BY s.id)"),
                {id})
        .value_or(QString());
  }

  QString tagsText(qint64 id) {
    return text(QStringLiteral("SELECT group_concat(tag_id) FROM (SELECT tag_id FROM transaction_tags "
                               "WHERE transaction_id = ? ORDER BY tag_id)"),
                {id})
        .value_or(QString());
  }

  QString names(const char* table) {
    return text(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM %1 ORDER BY id)")
                    .arg(QLatin1String(table)))
        .value_or(QString());
  }

  QString clearedMarks() {
    return text(QStringLiteral("SELECT value FROM settings WHERE key = 'children.cleared'")).value_or(QString());
  }

  // Everything of the transactions and their children.
  std::optional<QString> ledger() {
    return text(QStringLiteral(
        "SELECT (SELECT group_concat(id || amount || type || state || ifnull(transfer_amount, '') || "
        "ifnull(transfer_state, '') || comment || updated_at) FROM transactions) || '/' || "
        "(SELECT ifnull(group_concat(transaction_id || amount), '') FROM transaction_splits) || '/' || "
        "(SELECT ifnull(group_concat(transaction_id || tag_id), '') FROM transaction_tags)"));
  }
};

// A save that fails with these words.
struct Fails {
  const char* words;
};

TEST_F(TransactionSave, EveryKindOfInputSavesOrIsRefusedAsItShould) {
  const TransactionSaveRefused noLines{.problem = TransactionSaveProblem::noSplitLines};
  const TransactionSaveRefused badLine{.problem = TransactionSaveProblem::splitLineAmount};
  const struct {
    const char* what;
    std::function<TransactionSaveInput()> input;
    std::optional<NumberMarks> marks;
    std::variant<std::monostate, TransactionSaveRefused, Fails> outcome;  // monostate: saved
    const char* row;
    const char* lines;
    const char* tags;
    const char* payees;
    const char* categories;
    const char* cleared;
  } cases[] = {
      {"an edit of the comment keeps the day and everything else",
       [&] { return TransactionSaveInput::fromExisting(stored(100), 1).copyWith({.comment = QStringLiteral("new")}); },
       {}, {}, "2 25 2024-03-05 payee=Known cat=Food state=1 to=- - tstate=- #7 new", "", "1", "Known", "Food", ""},
      {"an edit to another day stores it",
       [&] { return TransactionSaveInput::fromExisting(stored(100), 1).copyWith({.date = day("2024-03-06")}); },
       {}, {}, "2 25 2024-03-06 payee=Known cat=Food state=1 to=- - tstate=- #7 old", "", "1", "Known", "Food", ""},
      {"names create a payee and a category, trimmed; a blank name is no reference",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.payee = NamedRef{QStringLiteral(" New Shop ")};
         in.category = NamedRef{QStringLiteral("  ")};
         in.comment = QStringLiteral("c");
         in.number = QStringLiteral("12");
         in.state = TransactionState::cleared;
         return in.copyWith({.category = RefChoice(NamedRef{QStringLiteral(" Travel")})});
       },
       {}, {}, "2 100 2024-03-10 payee=New Shop cat=Travel state=1 to=- - tstate=- #12 c", "", "", "Known,New Shop",
       "Food,Travel", ""},
      {"a blank payee name is none and creates nothing",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.payee = NamedRef{QStringLiteral(" ")};
         in.category = KeepRef{1};
         return in;
       },
       {}, {}, "2 100 2024-03-10 payee=- cat=Food state=0 to=- - tstate=- # ", "", "", "Known", "Food", ""},
      {"only blank split amounts: refused, yet the payee named is there",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.payee = NamedRef{QStringLiteral("Early Bird")};
         in.splits = lines({{.categoryName = QStringLiteral("Skipped"), .amountText = QStringLiteral("  ")},
                            {.categoryName = QStringLiteral("Skipped too")}});
         return in;
       },
       {}, noLines, "", "", "", "Known,Early Bird", "Food", ""},
      {"a zero line is refused; categories of the lines before it stay",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.splits = lines({{.categoryName = QStringLiteral("Rent"), .amountText = QStringLiteral("50")},
                            {.categoryName = QStringLiteral("Fee"), .amountText = QStringLiteral("0")},
                            {.categoryName = QStringLiteral("Late"), .amountText = QStringLiteral("abc")}});
         return in;
       },
       {}, badLine, "", "", "", "Known", "Food,Rent", ""},
      {"a line that is not an amount is refused",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.splits = lines({{.amountText = QStringLiteral("abc")}});
         return in;
       },
       {}, badLine, "", "", "", "Known", "Food", ""},
      {"60 and 40 under 100; a line without category or account has neither",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.category = NamedRef{QStringLiteral("Never")};
         in.splits = lines({{.categoryName = QStringLiteral(" Food "), .amountText = QStringLiteral(" 60 ")},
                            {.amountText = QStringLiteral("40"), .comment = QStringLiteral("tip")}});
         in.tagIds = std::set<qint64>{2, 1};
         return in;
       },
       {}, {}, "2 100 2024-03-10 payee=- cat=- state=0 to=- - tstate=- # ", "Food 60; - 40 tip", "1,2", "Known",
       "Food", ""},
      {"60 and 40 under -100",
       [&] {
         TransactionSaveInput in = withdrawal(1, "-100");
         in.splits = lines({{.amountText = QStringLiteral("60")}, {.amountText = QStringLiteral("40")}});
         return in;
       },
       {}, {}, "2 -100 2024-03-10 payee=- cat=- state=0 to=- - tstate=- # ", "- 60; - 40", "", "Known", "Food", ""},
      {"60 and 30 under 100: the texts in the account's money style",
       [&] {
         TransactionSaveInput in = withdrawal(2);
         in.splits = lines({{.amountText = QStringLiteral("60")}, {.amountText = QStringLiteral("30")}});
         return in;
       },
       {},
       TransactionSaveRefused{.problem = TransactionSaveProblem::splitTotal,
                              .totalText = QStringLiteral("€90.00"),
                              .amountText = QStringLiteral("€100.00")},
       "", "", "", "Known", "Food", ""},
      {"comma marks read the lines and write the texts; the amount keeps its sign",
       [&] {
         TransactionSaveInput in = withdrawal(3, "-1000");
         in.splits = lines({{.amountText = QStringLiteral("600,5")}, {.amountText = QStringLiteral("399")}});
         return in;
       },
       kCommaMarks,
       TransactionSaveRefused{.problem = TransactionSaveProblem::splitTotal,
                              .totalText = QStringLiteral("¥1.000"),
                              .amountText = QStringLiteral("-¥1.000")},
       "", "", "", "Known", "Food", ""},
      {"a line with an account and a category name moves money; the name is not created",
       [&] {
         TransactionSaveInput in = withdrawal();
         in.splits = lines({{.categoryName = QStringLiteral("Ignored"), .amountText = QStringLiteral("60"),
                             .transferAccountId = 2},
                            {.categoryName = QStringLiteral("Food"), .amountText = QStringLiteral("40")}});
         return in;
       },
       {}, {}, "2 100 2024-03-10 payee=- cat=- state=0 to=- - tstate=- # ", "->2 60; Food 40", "", "Known", "Food",
       ""},
      {"an edit of a split transaction replaces its lines",
       [&] {
         TransactionSaveInput in = TransactionSaveInput::fromExisting(stored(101), 1);
         in.splits = lines({{.categoryName = QStringLiteral("Food"), .amountText = QStringLiteral("100")}});
         return in;
       },
       {}, {}, "2 100 2024-03-05 payee=Known cat=- state=0 to=- - tstate=- # ", "Food 100", "", "Known", "Food", ""},
      {"clearing the lines of an edited row marks them cleared",
       [&] {
         TransactionSaveInput in = TransactionSaveInput::fromExisting(stored(101), 1);
         in.category = NamedRef{QStringLiteral("Food")};
         in.splits = ClearSplits{};
         return in;
       },
       {}, {}, "2 100 2024-03-05 payee=Known cat=Food state=0 to=- - tstate=- # ", "", "", "Known", "Food",
       R"({"t101":["s"]})"},
      {"an empty tag set removes the links and marks them cleared",
       [&] {
         TransactionSaveInput in = TransactionSaveInput::fromExisting(stored(100), 1);
         in.tagIds = std::set<qint64>{};
         return in;
       },
       {}, {}, "2 25 2024-03-05 payee=Known cat=Food state=1 to=- - tstate=- #7 old", "", "", "Known", "Food",
       R"({"t100":["t"]})"},
      {"a new transfer in one currency stores the magnitude of its amount",
       [&] { return transfer(2, 5, "-10", dec("7")); }, {}, {},
       "3 -10 2024-03-10 payee=- cat=- state=0 to=5 10 tstate=- # ", "", "", "Known", "Food", ""},
      {"an edit keeping accounts, amount and transfer amount keeps the stored transfer amount",
       [&] { return TransactionSaveInput::fromExisting(stored(103), 2).copyWith({.comment = QStringLiteral("x")}); },
       {}, {}, "3 10 2024-03-05 payee=- cat=- state=0 to=5 9 tstate=2 # x", "", "", "Known", "Food", ""},
      {"an edit of the amount in one currency sets the transfer amount to it",
       [&] { return TransactionSaveInput::fromExisting(stored(103), 2).copyWith({.amount = dec("12")}); }, {}, {},
       "3 12 2024-03-05 payee=- cat=- state=0 to=5 12 tstate=2 # ", "", "", "Known", "Food", ""},
      {"across currencies the given transfer amount is made positive",
       [&] { return transfer(2, 3, "10", dec("-1500")); }, {}, {},
       "3 10 2024-03-10 payee=- cat=- state=0 to=3 1500 tstate=- # ", "", "", "Known", "Food", ""},
      {"across currencies without a transfer amount the amount is made positive",
       [&] { return transfer(2, 3, "-10", std::nullopt); }, {}, {},
       "3 -10 2024-03-10 payee=- cat=- state=0 to=3 10 tstate=- # ", "", "", "Known", "Food", ""},
      {"a payee name on a new transfer creates nothing",
       [&] {
         TransactionSaveInput in = transfer(2, 3, "10", std::nullopt);
         in.payee = NamedRef{QStringLiteral("Brand New")};
         in.category = NamedRef{QStringLiteral("Moves")};
         return in;
       },
       {}, {}, "3 10 2024-03-10 payee=- cat=Moves state=0 to=3 10 tstate=- # ", "", "", "Known", "Food,Moves", ""},
      {"a payee name on an edited transfer keeps the stored payee",
       [&] {
         return TransactionSaveInput::fromExisting(stored(102), 2).copyWith(
             {.payee = RefChoice(NamedRef{QStringLiteral("Other")})});
       },
       {}, {}, "3 10 2024-03-05 payee=Known cat=- state=1 to=3 1500 tstate=0 # ", "", "", "Known", "Food", ""},
      {"an edit from the receiving side writes that side's state only",
       [&] {
         return TransactionSaveInput::fromExisting(stored(102), 3).copyWith({.state = TransactionState::reconciled});
       },
       {}, {}, "3 10 2024-03-05 payee=Known cat=- state=1 to=3 1500 tstate=2 # ", "", "", "Known", "Food", ""},
      {"split lines given to an edited transfer clear its lines",
       [&] {
         TransactionSaveInput in = TransactionSaveInput::fromExisting(stored(101), 1);
         in.type = TransactionType::transfer;
         in.transferAccountId = 2;
         in.splits = lines({{.categoryName = QStringLiteral("Food"), .amountText = QStringLiteral("100")}});
         return in;
       },
       {}, {}, "3 100 2024-03-05 payee=Known cat=- state=0 to=2 100 tstate=- # ", "", "", "Known", "Food",
       R"({"t101":["s"]})"},
      {"a transfer across portfolios fails; the category named before the save's own transaction stays",
       [&] {
         TransactionSaveInput in = transfer(1, 4, "10", std::nullopt);
         in.category = NamedRef{QStringLiteral("Made First")};
         in.tagIds = std::set<qint64>{1};
         return in;
       },
       {}, Fails{"A transfer must stay within one portfolio (source and destination are in different portfolios)."},
       "", "", "", "Known", "Food,Made First", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const std::optional<QString> before = ledger();
    std::optional<TransactionSaveResult> saved;
    QString failure;
    try {
      saved = saveTransaction(*db, c.input(), TransactionSaveOptions{.marks = c.marks}).result();
    } catch (const StateError& e) {
      failure = QString::fromUtf8(e.what());
    }
    if (const auto* fails = std::get_if<Fails>(&c.outcome)) {
      EXPECT_EQ(failure, QString::fromUtf8(fails->words));
      EXPECT_EQ(ledger(), before) << "nothing of the transaction is written";
    } else if (const auto* refused = std::get_if<TransactionSaveRefused>(&c.outcome)) {
      ASSERT_TRUE(saved.has_value() && std::holds_alternative<TransactionSaveRefused>(*saved)) << failure.toStdString();
      EXPECT_EQ(std::get<TransactionSaveRefused>(*saved), *refused);
      EXPECT_EQ(ledger(), before) << "nothing of the transaction is written";
    } else {
      ASSERT_TRUE(saved.has_value() && std::holds_alternative<TransactionSaved>(*saved)) << failure.toStdString();
      const TransactionSaveResult& result = *saved;
      const qint64 id = std::get<TransactionSaved>(result).id;
      EXPECT_EQ(rowText(id), QString::fromUtf8(c.row));
      EXPECT_EQ(linesText(id), QString::fromUtf8(c.lines));
      EXPECT_EQ(tagsText(id), QString::fromUtf8(c.tags));
    }
    EXPECT_EQ(names("payees"), QString::fromUtf8(c.payees));
    EXPECT_EQ(names("categories"), QString::fromUtf8(c.categories));
    EXPECT_EQ(clearedMarks(), QString::fromUtf8(c.cleared));
  }
}

TEST_F(TransactionSave, InsideACallersTransactionEverythingStandsOrFallsWithIt) {
  const std::optional<QString> before = ledger();
  TransactionSaveInput in = withdrawal();
  in.payee = NamedRef{QStringLiteral("Joined")};
  in.splits = lines({{.categoryName = QStringLiteral("Also joined"), .amountText = QStringLiteral("100")}});
  QFuture<void> failed = db->transaction<void>([&](TransactionContext& tx) {
    const TransactionSaveResult saved = saveTransaction(*db, tx, in);
    EXPECT_TRUE(std::holds_alternative<TransactionSaved>(saved));
    throw StateError("the batch gave up");
  });
  EXPECT_THROW(failed.waitForFinished(), StateError);
  EXPECT_EQ(ledger(), before);
  EXPECT_EQ(names("payees"), QStringLiteral("Known"));
  EXPECT_EQ(names("categories"), QStringLiteral("Food"));

  takeTold();
  const qint64 id = db->transaction<qint64>([&](TransactionContext& tx) {
                        return std::get<TransactionSaved>(saveTransaction(*db, tx, in)).id;
                      }).result();
  EXPECT_EQ(rowText(id), QStringLiteral("2 100 2024-03-10 payee=Joined cat=- state=0 to=- - tstate=- # "));
  EXPECT_EQ(takeTold().size(), 1U) << "one commit";
}

TEST_F(TransactionSave, TwoSavesNamingOneNewPayeeTogetherEndWithOneRow) {
  // Hold the worker so both saves are queued before either runs.
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  QFuture<void> hold = db->run<void>([released](Connection&) { released.wait(); });
  TransactionSaveInput in = withdrawal();
  in.payee = NamedRef{QStringLiteral("Twice")};
  in.category = NamedRef{QStringLiteral("Twice")};
  const QFuture<TransactionSaveResult> first = saveTransaction(*db, in);
  const QFuture<qint64> byName = getOrCreatePayee(*db, QStringLiteral("Twice"));
  const QFuture<TransactionSaveResult> second = saveTransaction(*db, in);
  go.set_value();
  hold.waitForFinished();
  const qint64 a = std::get<TransactionSaved>(first.result()).id;
  const qint64 b = std::get<TransactionSaved>(second.result()).id;
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM payees WHERE name = 'Twice'")), 1);
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM categories WHERE name = 'Twice'")), 1);
  EXPECT_EQ(integer(QStringLiteral("SELECT count(DISTINCT payee_id) FROM transactions WHERE id IN (?, ?)"), {a, b}), 1);
  EXPECT_EQ(integer(QStringLiteral("SELECT payee_id FROM transactions WHERE id = ?"), {a}), byName.result());
}

TEST_F(TransactionSave, RefusalsHaveTheirWords) {
  const struct {
    TransactionSaveRefused refused;
    const char* text;
    const char* words;
  } cases[] = {
      {{.problem = TransactionSaveProblem::splitLineAmount}, "TransactionSaveProblem.splitLineAmount",
       "Every split line needs a valid, non-zero amount."},
      {{.problem = TransactionSaveProblem::noSplitLines}, "TransactionSaveProblem.noSplitLines",
       "Add at least one split line."},
      {{.problem = TransactionSaveProblem::splitTotal,
        .totalText = QStringLiteral("$90.00"),
        .amountText = QStringLiteral("$100.00")},
       "TransactionSaveProblem.splitTotal", "Split lines total $90.00 but the amount is $100.00."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textFormOf(c.refused.problem), QString::fromUtf8(c.text));
    EXPECT_EQ(c.refused.message(), QString::fromUtf8(c.words));
  }
}

// The refusal texts take the account's style from the document's styles;
// an account without a currency shows the style of amounts without one.
TEST_F(TransactionSave, TheMoneyStyleIsTheAccountsInTheDocumentsStyles) {
  const struct {
    const char* setting;  // none: no setting
    qint64 account;
    MoneyStyle style;
  } cases[] = {
      {nullptr, 3, {.symbol = QStringLiteral("¥"), .decimalPlaces = 0, .code = QStringLiteral("JPY")}},
      {nullptr, 2, {.symbol = QStringLiteral("€"), .decimalPlaces = 2, .code = QStringLiteral("EUR")}},
      {nullptr, 4, usDollarMoneyStyle()},   // no currency, no dollar row
      {"2", 99, usDollarMoneyStyle()},      // no such account
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    if (c.setting != nullptr) db->setSetting(QStringLiteral("document.defaultCurrencyId"), QString::fromUtf8(c.setting)).waitForFinished();
    const MoneyStyle style = db->transaction<MoneyStyle>([&](TransactionContext& tx) {
                                 return accountMoneyStyleOf(*db, tx, c.account, NumberMarks{});
                               }).result();
    EXPECT_EQ(style, c.style);
  }
  // A dollar row is the style of amounts without a currency.
  exec("INSERT INTO currencies (id, code, name, symbol, decimal_places, uid, updated_at) VALUES "
       "(3, 'usd', 'Dollar', '', 2, 'c3', 1)");
  EXPECT_EQ(db->transaction<QString>([&](TransactionContext& tx) {
                return accountMoneyStyleOf(*db, tx, 4, kCommaMarks).format(dec("-1234.5"));
              }).result(),
            QStringLiteral("-$1.234,50"));
}

}  // namespace
}  // namespace pv
