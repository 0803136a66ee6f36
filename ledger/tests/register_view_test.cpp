#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/register_window.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_view.h"

namespace pv {
namespace {

using testsupport::spinUntil;

using testsupport::storedDay;

QString transaction(qint64 id, qint64 account, const char* on, TransactionType type, const char* amount,
                    TransactionState state = TransactionState::uncleared, const char* extra = "") {
  return QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at%1) "
                        "VALUES (%2, %3, %4, %5, %6, '%7', 1%8)")
      .arg(QString::fromLatin1(*extra ? ", payee_id" : ""))
      .arg(id)
      .arg(account)
      .arg(storedDay(on))
      .arg(code(type))
      .arg(code(state))
      .arg(QString::fromLatin1(amount), QString::fromLatin1(extra));
}

class RegisterViewTest : public ::testing::Test {
 protected:
  RegisterViewTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, initial_balance, updated_at) VALUES (1, 'Checking', 'a1', '100', 1), "
         "(2, 'Savings', 'a2', '0', 1)");
    exec("INSERT INTO payees (id, name, updated_at) VALUES (1, 'Grocer', 1)");
    exec("INSERT INTO categories (id, name, updated_at) VALUES (1, 'Food', 1), (2, 'Fuel', 1)");
    exec("INSERT INTO tags (id, name, color, updated_at) VALUES (1, 'red', 255, 1), (2, 'plain', 0, 1), "
         "(3, 'green', 4278255360, 1)");
    exec(transaction(1, 1, "2024-01-05", TransactionType::deposit, "50", TransactionState::uncleared, ", 1"));
    exec(transaction(2, 1, "2024-01-10", TransactionType::withdrawal, "20", TransactionState::reconciled));
    exec(transaction(3, 2, "2024-01-12", TransactionType::withdrawal, "30"));
    exec(transaction(4, 2, "2024-01-15", TransactionType::withdrawal, "9"));
    exec("UPDATE transactions SET deleted_at = 5 WHERE id = 4");
    exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, updated_at) VALUES "
         "(1, 2, 1, '-15', 1), (2, 2, 2, '-5', 1)");
    // Lines of Savings' transactions into Checking; the second one's parent is deleted.
    exec("INSERT INTO transaction_splits (id, transaction_id, transfer_account_id, amount, updated_at) VALUES "
         "(3, 3, 1, '-30', 1), (4, 4, 1, '-9', 1)");
    exec("INSERT INTO transaction_tags (id, transaction_id, tag_id, updated_at) VALUES (1, 2, 1, 1), (2, 2, 2, 1), "
         "(3, 1, 3, 1)");
    exec("INSERT INTO transaction_attachments (id, file_name, stored_path, transaction_id, updated_at) VALUES "
         "(1, 'r.pdf', 'r.pdf', 1, 1)");
  }

  void exec(const QString& sql) { exec(*db, sql); }
  static void exec(AppDatabase& on, const QString& sql) {
    on.run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }

  // The view of the account, waited for while it loads.
  AsyncValue<RegisterView> view(StateContainer& container, qint64 accountId) {
    views.push_back(container.listen(registerViewProvider, accountId, [](const auto*, const auto&) {}));
    spinUntil([&] { return !container.read(registerViewProvider, accountId).isLoading(); });
    return container.read(registerViewProvider, accountId);
  }
  void show(StateContainer& container) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("view.pvdb")});
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("view.pvdb");
  std::vector<StateSubscription> views;
};

QStringList lines(const RegisterView& view) {
  QStringList out;
  for (const RegisterRow& row : *view.data.rows) out << QStringLiteral("%1 %2").arg(row.id).arg(row.balance.toString());
  return out;
}

// A first build writes the split texts of many transactions side by side;
// each row still gets the texts of its own lines.
TEST_F(RegisterViewTest, ManySplitTransactionsEachGetTheTextsOfTheirOwnLines) {
  const QString numbers =
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1299) ");
  exec(numbers + QStringLiteral("INSERT INTO categories (id, name, updated_at) SELECT i, 'Cat' || i, 1 FROM n"));
  exec(numbers + QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                                "SELECT i, 1, %1, %2, %3, '3', 1 FROM n")
                     .arg(storedDay("2024-02-01"))
                     .arg(code(TransactionType::withdrawal))
                     .arg(code(TransactionState::uncleared)));
  exec(numbers + QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, updated_at) "
                                "SELECT 1000 + i, i, i, '-1', 1 FROM n UNION ALL "
                                "SELECT 5000 + i, i, 1, '-2', 1 FROM n"));
  StateContainer container;
  show(container);
  const AsyncValue<RegisterView> shown = view(container, 1);
  ASSERT_TRUE(shown.hasData());
  int checked = 0;
  for (const RegisterRow& row : *shown.value().data.rows) {
    if (row.id < 100 || row.id > 1299) continue;
    SCOPED_TRACE(row.id);
    ASSERT_TRUE(row.splitTooltip.has_value());
    EXPECT_TRUE(row.splitTooltip->contains(QStringLiteral("Cat%1").arg(row.id)));
    EXPECT_TRUE(row.splitTooltip->contains(QStringLiteral("Food")));
    EXPECT_EQ(row.splitCategoryIds, (std::vector<qint64>{1, row.id}));
    ++checked;
  }
  EXPECT_EQ(checked, 1200);
}

TEST_F(RegisterViewTest, GathersTheAccountsLinesFromTheGraph) {
  StateContainer container;
  show(container);
  const AsyncValue<RegisterView> shown = view(container, 1);
  ASSERT_TRUE(shown.hasData());
  const RegisterView& v = shown.value();
  EXPECT_EQ(v.account.name, QStringLiteral("Checking"));
  // The opening balance is the initial one; the line of the deleted parent is absent.
  EXPECT_EQ(lines(v), (QStringList{"1 150", "2 130", "-3 160"}));
  const RegisterRow& split = (*v.data.rows)[1];
  EXPECT_EQ(split.category, QStringLiteral("Split"));
  ASSERT_TRUE(split.splitTooltip.has_value());
  EXPECT_TRUE(split.splitTooltip->contains(QStringLiteral("Food")) && split.splitTooltip->contains(u"Fuel"_qs));
  EXPECT_EQ(split.splitCategoryIds, (std::vector<qint64>{1, 2}));
  ASSERT_EQ(split.tags.size(), 2U);
  EXPECT_EQ(split.tags[0].color, 0xFFFF0000u) << "red in the low byte";
  EXPECT_EQ(split.tags[1].color, 0xFF888888u) << "no colour";
  const RegisterRow& deposit = (*v.data.rows)[0];
  EXPECT_EQ(deposit.payee, QStringLiteral("Grocer"));
  EXPECT_EQ(deposit.tags.at(0).color, 0xFF00FF00u) << "an ARGB colour as stored";
  EXPECT_TRUE(deposit.hasAttachment);
  EXPECT_EQ(v.data.summary.reconciledTotal.toString(), QStringLiteral("80"));

  container.controller(hideReconciledProvider, qint64{1}).set(true);
  ASSERT_TRUE(spinUntil([&] { return container.read(registerViewProvider, qint64{1}).value().data.rows->size() == 2; }));
  EXPECT_EQ(lines(container.read(registerViewProvider, qint64{1}).value()), (QStringList{"1 130", "-3 160"}));

  const AsyncValue<RegisterView> missing = view(container, 99);
  ASSERT_TRUE(missing.hasError());
  try {
    std::rethrow_exception(missing.errorOrNull()->error);
  } catch (const RegisterAccountNotFound& error) {
    EXPECT_STREQ(error.what(), "Account 99 not found");
  }
}

TEST_F(RegisterViewTest, AWriteThatResendsSeveralInputsIsWorkedOnce) {
  StateContainer container;
  show(container);
  ASSERT_TRUE(view(container, 1).hasData());
  testsupport::settle();  // the money style arrives after the lines
  int worked = 0;
  StateSubscription counted =
      container.listen(registerViewProvider, qint64{1}, [&](const auto*, const auto&) { ++worked; });
  // One commit that the transactions, the payees and the tag links re-send.
  (void)db->transaction<int>([](TransactionContext& tx) {
      tx.connection().prepare(QStringView(u"INSERT INTO payees (id, name, updated_at) VALUES (2, 'Baker', 1)")).run();
      tx.connection().prepare(QStringView(u"UPDATE transactions SET payee_id = 2, amount = '60' WHERE id = 1")).run();
      tx.connection()
          .prepare(QStringView(u"INSERT INTO transaction_tags (id, transaction_id, tag_id, updated_at) "
                               u"VALUES (4, 1, 2, 1)"))
          .run();
      // Raw statements name what they wrote, as the table layer does.
      for (const char* table : {"payees", "transactions", "transaction_tags"}) {
        tx.connection().noteWritten(QString::fromLatin1(table));
      }
      return 0;
    }).result();
  ASSERT_TRUE(spinUntil([&] { return worked > 0; }));
  testsupport::settle();
  EXPECT_EQ(worked, 1);
  const RegisterView v = container.read(registerViewProvider, qint64{1}).value();
  EXPECT_EQ(lines(v), (QStringList{"1 160", "2 140", "-3 170"}));
  EXPECT_EQ((*v.data.rows)[0].payee, QStringLiteral("Baker"));
  EXPECT_EQ((*v.data.rows)[0].tags.size(), 2U);
}

// Split tooltips are kept between builds: they follow a renamed category,
// a transaction whose split lines were there before it joined the account,
// and new lines.
TEST_F(RegisterViewTest, SplitTooltipsFollowTheirNamesLinesAndTransactions) {
  StateContainer container;
  show(container);
  ASSERT_TRUE(view(container, 1).hasData());
  const auto tooltipOf = [&](qint64 id) -> QString {
    const AsyncValue<RegisterView> now = container.read(registerViewProvider, qint64{1});
    if (!now.hasData()) return QStringLiteral("(loading)");
    for (const RegisterRow& row : *now.value().data.rows) {
      if (row.id == id) return row.splitTooltip.value_or(QStringLiteral("(none)"));
    }
    return QStringLiteral("(absent)");
  };
  const auto noted = [&](const char* sql, const char* table) {
    (void)db->transaction<int>([sql, table](TransactionContext& tx) {
        tx.connection().prepare(QString::fromLatin1(sql)).run();
        tx.connection().noteWritten(QString::fromLatin1(table));
        return 0;
      }).result();
  };

  noted("UPDATE categories SET name = 'Groceries' WHERE id = 1", "categories");
  ASSERT_TRUE(spinUntil([&] { return tooltipOf(2).contains(u"Groceries"_qs); })) << tooltipOf(2).toStdString();
  EXPECT_TRUE(tooltipOf(2).contains(u"Fuel"_qs));

  // Savings' transaction 3 comes over with its line into Checking.
  noted("UPDATE transactions SET account_id = 1 WHERE id = 3", "transactions");
  ASSERT_TRUE(spinUntil([&] { return tooltipOf(3).contains(u"Checking"_qs); })) << tooltipOf(3).toStdString();
  EXPECT_EQ(tooltipOf(-3), QStringLiteral("(absent)")) << "a line into its own account makes no transfer line";

  noted("UPDATE transaction_splits SET category_id = 2, transfer_account_id = NULL WHERE id = 3",
        "transaction_splits");
  ASSERT_TRUE(spinUntil([&] { return tooltipOf(3).contains(u"Fuel"_qs); })) << tooltipOf(3).toStdString();
}

TEST_F(RegisterViewTest, ABoundedWindowOpensOnItsCheckpointOrTheBalanceBeforeIt) {
  const auto since = [](const char* on) {
    return Override::of(registerWindowPolicyProvider,
                        ComputedProvider<RegisterWindow>(QStringLiteral("registerWindowPolicyProvider"), [on](Ref&) {
                          return RegisterWindow{QDate::fromString(QString::fromLatin1(on), Qt::ISODate)};
                        }));
  };
  exec(QStringLiteral("INSERT INTO balance_checkpoints (id, uid, account_id, as_of_date, opening_balance, updated_at) "
                      "VALUES (1, 'c1', 1, %1, '1000', 1)")
           .arg(storedDay("2024-01-10")));
  {
    StateContainer container({since("2024-01-10")});
    show(container);
    const AsyncValue<RegisterView> shown = view(container, 1);
    ASSERT_TRUE(shown.hasData());
    EXPECT_EQ(lines(shown.value()), (QStringList{"2 980", "-3 1010"})) << "from the checkpoint of that day";
  }
  StateContainer container({since("2024-01-08")});
  show(container);
  const AsyncValue<RegisterView> shown = view(container, 1);
  ASSERT_TRUE(shown.hasData());
  EXPECT_EQ(lines(shown.value()), (QStringList{"2 130", "-3 160"})) << "from the balance at the start of the day";
}

}  // namespace
}  // namespace pv
