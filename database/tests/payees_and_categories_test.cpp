#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/transactions/transactions.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "stamped_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::dec;
using testing::Recording;

class PayeesAndCategories : public testing::StampedDocument {
 protected:
  PayeesAndCategories() {
    exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Two', 'p2', 1), (3, 'Three', 'p3', 1)");
  }

  void payee(qint64 id, const char* name, bool active, std::optional<qint64> portfolio = std::nullopt,
             std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO payees (id, name, is_active, portfolio_id, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), qint64{active}, nullable(portfolio), QStringLiteral("py%1").arg(id),
          nullable(deletedAt)});
  }

  void category(qint64 id, const char* name, std::optional<qint64> portfolio = std::nullopt,
                std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO categories (id, name, portfolio_id, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), nullable(portfolio), QStringLiteral("cy%1").arg(id), nullable(deletedAt)});
  }

  std::optional<qint64> updatedAtOfPayee(qint64 id) {
    return integer(QStringLiteral("SELECT updated_at FROM payees WHERE id = ?"), {id});
  }

  std::optional<qint64> count(const char* table, const char* where) {
    return integer(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QLatin1String(table), QLatin1String(where)));
  }
};

TEST_F(PayeesAndCategories, GetOrCreatePayeeFindsReactivatesOrInserts) {
  payee(1, "Bob", true);
  payee(3, "Ann", false);
  payee(2, "Ann", false);
  payee(4, "Cid", true, std::nullopt, 5);
  payee(5, "Dee", true, 2);
  const struct {
    const char* name;
    std::optional<qint64> found;  // none: a new row
  } cases[] = {
      {"  Bob\t", 1},
      {"bob", std::nullopt},       // case counts
      {"Ann", 2},                  // the lower id of two inactive ones
      {"Cid", std::nullopt},       // soft-deleted rows are not reused
      {"Dee", 5},                  // no portfolio is looked at
      {"", std::nullopt},          // not refused here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<qint64> before = count("payees", "1");
    const qint64 id = getOrCreatePayee(*db, QString::fromUtf8(c.name)).result();
    if (c.found.has_value()) {
      EXPECT_EQ(id, *c.found);
      EXPECT_EQ(count("payees", "1"), before);
    } else {
      EXPECT_EQ(count("payees", "1"), *before + 1);
      EXPECT_EQ(text(QStringLiteral("SELECT name || '|' || quote(portfolio_id) || '|' || is_active || '|' || "
                                    "quote(comment) || '|' || length(uid) || '|' || updated_at FROM payees WHERE id = ?"),
                     {id}),
                QString::fromUtf8(c.name).trimmed() + QStringLiteral("|NULL|1|''|32|1000"));
    }
  }
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id || ':' || is_active) FROM (SELECT * FROM payees "
                                "WHERE name = 'Ann' ORDER BY id)")),
            QStringLiteral("2:1,3:0"));
  EXPECT_EQ(updatedAtOfPayee(2), 1000) << "the reactivation is a stamped write";
}

TEST_F(PayeesAndCategories, GetOrCreateCategoryFindsALiveOneOrInserts) {
  category(1, "Food");
  category(2, "Old", std::nullopt, 5);
  EXPECT_EQ(getOrCreateCategory(*db, QStringLiteral(" Food ")).result(), 1);
  const qint64 created = getOrCreateCategory(*db, QStringLiteral("Old")).result();
  EXPECT_NE(created, 2);
  EXPECT_EQ(text(QStringLiteral("SELECT name || '|' || quote(portfolio_id) || '|' || quote(code) || '|' || "
                                "quote(notes) || '|' || budget_limit || '|' || updated_at FROM categories WHERE id = ?"),
                 {created}),
            QStringLiteral("Old|NULL|NULL|NULL|0|1000"));
  EXPECT_EQ(getOrCreateCategory(*db, QStringLiteral("food")).result(), created + 1);
}

TEST_F(PayeesAndCategories, ConcurrentCallsForOneNameGiveOneRowAndTasksOnTheWorkerNeverWaitForThem) {
  // Hold the worker so that the calls below stay in flight together.
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  const QFuture<qint64> fromTask = db->run<qint64>([this, released](Connection&) {
    released.wait();
    // On the worker the map is passed by: the joined call is queued behind
    // this task, and waiting for it would never end.
    return getOrCreatePayee(*db, QStringLiteral("Zed")).result();
  });
  std::vector<QFuture<qint64>> calls;
  for (const char* name : {"Zed", " Zed", "Zed  "}) calls.push_back(getOrCreatePayee(*db, QString::fromUtf8(name)));
  const QFuture<qint64> category = getOrCreateCategory(*db, QStringLiteral("Zed"));
  EXPECT_TRUE(db->inFlightCalls().pending(QStringLiteral("payee:Zed")));
  EXPECT_TRUE(db->inFlightCalls().pending(QStringLiteral("category:Zed")));
  go.set_value();

  const qint64 id = fromTask.result();
  for (const QFuture<qint64>& call : calls) EXPECT_EQ(call.result(), id);
  (void)category.result();
  EXPECT_EQ(count("payees", "name = 'Zed'"), 1);
  EXPECT_EQ(count("categories", "name = 'Zed'"), 1);
  EXPECT_TRUE(testsupport::spinUntil([&] { return !db->inFlightCalls().pending(QStringLiteral("payee:Zed")); }));
}

TEST_F(PayeesAndCategories, EachEditWritesItsColumnsWithAStamp) {
  payee(1, "Bob", true);
  category(1, "Food");
  exec("UPDATE categories SET code = 'C', notes = 'N', portfolio_id = 2 WHERE id = 1");
  const QString payeeColumns = QStringLiteral(
      "SELECT name || '|' || is_active || '|' || quote(portfolio_id) || '|' || quote(default_category_id) || '|' || "
      "quote(comment) || '|' || quote(street) || quote(city) || quote(state) || quote(zip) || quote(country) || "
      "quote(home_phone) || quote(work_phone) || quote(mobile_phone) || quote(email) || quote(website) "
      "FROM payees WHERE id = 1");
  const QString categoryColumns = QStringLiteral(
      "SELECT name || '|' || quote(code) || '|' || quote(notes) || '|' || budget_limit || '|' || "
      "quote(budget_period) || '|' || quote(portfolio_id) FROM categories WHERE id = 1");
  const PayeeDetails spaced{QStringLiteral(" 1 Main St "), QStringLiteral("Town"),   QStringLiteral(" ST"),
                            QStringLiteral("123 "),        QStringLiteral("Land"),   QStringLiteral("h"),
                            QStringLiteral("w"),           QStringLiteral("m"),      QStringLiteral(" e@x "),
                            QStringLiteral("x.test"),      QStringLiteral(" notes ")};
  const PayeeDetails blank{QStringLiteral(" "), {}, QStringLiteral("\t"), {}, {}, {}, {}, {}, {}, {}, QStringLiteral("  ")};
  const struct {
    const char* what;
    std::function<QFuture<void>()> edit;
    bool payeeRow;
    const char* after;
  } cases[] = {
      {"inactive", [&] { return setPayeeActive(*db, 1, false); }, true,
       "Bob|0|NULL|NULL|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"default category", [&] { return setPayeeDefaultCategory(*db, 1, 1); }, true,
       "Bob|0|NULL|1|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"portfolio", [&] { return setPayeePortfolio(*db, 1, 2); }, true,
       "Bob|0|2|1|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"rename", [&] { return renamePayee(*db, 1, QStringLiteral("  Bobby ")); }, true,
       "Bobby|0|2|1|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"details", [&] { return updatePayeeDetails(*db, 1, spaced); }, true,
       "Bobby|0|2|1|'notes'|'1 Main St''Town''ST''123''Land''h''w''m''e@x''x.test'"},
      {"blank details", [&] { return updatePayeeDetails(*db, 1, blank); }, true,
       "Bobby|0|2|1|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"cleared references", [&] { return setPayeeDefaultCategory(*db, 1, std::nullopt); }, true,
       "Bobby|0|2|NULL|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"blank rename", [&] { return renamePayee(*db, 1, QStringLiteral("   ")); }, true,
       "|0|2|NULL|''|NULLNULLNULLNULLNULLNULLNULLNULLNULLNULL"},
      {"code", [&] { return setCategoryCode(*db, 1, QStringLiteral(" 4100 ")); }, false, "Food|'4100'|'N'|0|NULL|2"},
      {"blank code", [&] { return setCategoryCode(*db, 1, QStringLiteral("  ")); }, false, "Food|NULL|'N'|0|NULL|2"},
      {"blank notes", [&] { return setCategoryNotes(*db, 1, QStringLiteral(" ")); }, false, "Food|NULL|NULL|0|NULL|2"},
      {"notes", [&] { return setCategoryNotes(*db, 1, QStringLiteral(" weekly ")); }, false,
       "Food|NULL|'weekly'|0|NULL|2"},
      {"budget", [&] { return setCategoryBudget(*db, 1, dec("-250.5"), BudgetPeriod::oneYear); }, false,
       "Food|NULL|'weekly'|-250.5|9|2"},
      {"category rename", [&] { return renameCategory(*db, 1, QStringLiteral(" Groceries ")); }, false,
       "Groceries|NULL|'weekly'|-250.5|9|2"},
      {"shared", [&] { return setCategoryPortfolio(*db, 1, std::nullopt); }, false,
       "Groceries|NULL|'weekly'|-250.5|9|NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString table = c.payeeRow ? QStringLiteral("payees") : QStringLiteral("categories");
    const QString stampSql = QStringLiteral("SELECT updated_at FROM %1 WHERE id = 1").arg(table);
    const std::optional<qint64> before = integer(stampSql);
    c.edit().waitForFinished();
    EXPECT_EQ(text(c.payeeRow ? payeeColumns : categoryColumns), QString::fromUtf8(c.after));
    EXPECT_GT(integer(stampSql), before);
  }
  EXPECT_NO_THROW(renamePayee(*db, 99, QStringLiteral("Nobody")).waitForFinished()) << "an unknown id changes nothing";
  EXPECT_EQ(count("payees", "1"), 1);
}

TEST_F(PayeesAndCategories, DeletesSetOnlyDeletedAt) {
  payee(1, "Bob", true);
  category(1, "Food");
  exec("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id, uid, updated_at) "
       "VALUES (1, 1, 0, 2, '5', 1, 1, 't1', 1)");
  deletePayee(*db, 1).waitForFinished();
  deleteCategory(*db, 1).waitForFinished();
  for (const char* table : {"payees", "categories"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(text(QStringLiteral("SELECT updated_at || '|' || deleted_at FROM %1 WHERE id = 1").arg(QLatin1String(table))),
              QStringLiteral("1|1000"));
  }
  EXPECT_EQ(count("transactions", "payee_id = 1 AND category_id = 1"), 1) << "references stay";
  // An edit of a soft-deleted row still writes it and leaves it deleted.
  renamePayee(*db, 1, QStringLiteral("Robert")).waitForFinished();
  EXPECT_EQ(count("payees", "name = 'Robert' AND deleted_at = 1000"), 1);
}

TEST_F(PayeesAndCategories, PayeeWatchesFilterByPortfolioActivityAndLiveness) {
  testsupport::ensureApplication();
  payee(1, "bob", true);
  payee(2, "Zoe", true, 2);
  payee(3, "Amy", true, 3);
  payee(4, "Al", false);
  payee(5, "Ann", true, std::nullopt, 5);
  exec("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at, deleted_at) VALUES "
       "(1, 1, 0, 2, '5', 1, 't1', 1, NULL), (2, 1, 0, 2, '5', 2, 't2', 1, 9), (3, 1, 0, 2, '5', NULL, 't3', 1, NULL)");

  Recording<std::vector<Payee>> all;
  Recording<std::vector<Payee>> two;
  Recording<std::vector<Payee>> twoWithInactive;
  Recording<std::vector<Payee>> three;
  Recording<std::set<qint64>> inUse;
  WatchSubscription s1;
  WatchSubscription s2;
  WatchSubscription s3;
  WatchSubscription s4;
  WatchSubscription s5;
  testing::subscribeAndWait(watchPayees(*db), all, s1);
  testing::subscribeAndWait(watchPayeesInPortfolio(*db, 2), two, s2);
  testing::subscribeAndWait(watchAllPayeesInPortfolio(*db, 2), twoWithInactive, s3);
  testing::subscribeAndWait(watchPayeesInPortfolio(*db, 3), three, s4);
  testing::subscribeAndWait(watchPayeeIdsInUse(*db), inUse, s5);
  EXPECT_EQ(testing::idsOf(all.values), (std::vector<std::vector<qint64>>{{4, 3, 2, 1}})) << "capitals before small letters";
  EXPECT_EQ(testing::idsOf(two.values), (std::vector<std::vector<qint64>>{{2, 1}}));
  EXPECT_EQ(testing::idsOf(twoWithInactive.values), (std::vector<std::vector<qint64>>{{4, 2, 1}}));
  EXPECT_EQ(testing::idsOf(three.values), (std::vector<std::vector<qint64>>{{3, 1}}));
  EXPECT_EQ(inUse.values, (std::vector<std::set<qint64>>{{1}})) << "soft-deleted transactions do not count";

  deletePayee(*db, 1).waitForFinished();
  deleteTransaction(*db, 1).waitForFinished();
  testing::settleWatches(*db);
  EXPECT_EQ(testing::idsOf(all.values), (std::vector<std::vector<qint64>>{{4, 3, 2, 1}, {4, 3, 2}}));
  EXPECT_EQ(testing::idsOf(three.values), (std::vector<std::vector<qint64>>{{3, 1}, {3}}));
  EXPECT_EQ(inUse.values, (std::vector<std::set<qint64>>{{1}, {}}));
}

TEST_F(PayeesAndCategories, CategoryWatchesFilterByPortfolioAndLiveness) {
  testsupport::ensureApplication();
  category(1, "rent");
  category(2, "Food", 2);
  category(3, "Car", 3);
  category(4, "Gone", std::nullopt, 5);
  Recording<std::vector<Category>> all;
  Recording<std::vector<Category>> two;
  WatchSubscription s1;
  WatchSubscription s2;
  testing::subscribeAndWait(watchCategories(*db), all, s1);
  testing::subscribeAndWait(watchCategoriesInPortfolio(*db, 2), two, s2);
  EXPECT_EQ(testing::idsOf(all.values), (std::vector<std::vector<qint64>>{{3, 2, 1}}));
  EXPECT_EQ(testing::idsOf(two.values), (std::vector<std::vector<qint64>>{{2, 1}}));

  setCategoryPortfolio(*db, 3, 2).waitForFinished();
  testing::settleWatches(*db);
  EXPECT_EQ(testing::idsOf(two.values), (std::vector<std::vector<qint64>>{{2, 1}, {3, 2, 1}}));
}

}  // namespace
}  // namespace pv
