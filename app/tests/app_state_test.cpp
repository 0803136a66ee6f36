#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/budget_engine.h"
#include "core/period.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/tags_table.h"
#include "app_state_graph.h"
#include "event_loop.h"
#include "test_documents.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/async_value.h"
#include "app/preferences/document_preferences.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/nav_history.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// What a stream value showed, one entry per change: "loading", "error" or
// the names of the rows.
template <class Row>
QString shownText(const AsyncValue<std::vector<Row>>& value) {
  if (value.isLoading()) return QStringLiteral("loading");
  if (value.hasError()) return QStringLiteral("error");
  QStringList names;
  for (const Row& row : value.value()) names << row.name;
  return names.join(u',');
}


TEST_F(AppStateGraph, AnotherDocumentNeverShowsTheFirstOnesRows) {
  exec(*first, "INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'from first', 't1', 1)");
  exec(*second, "INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'from second', 't2', 1)");
  QStringList seen;
  StateSubscription tags = container.listen(
      tagsStreamProvider, [&](const auto*, const AsyncValue<std::vector<Tag>>& next) { seen << shownText(next); },
      true);
  EXPECT_EQ(seen, QStringList{QStringLiteral("loading")}) << "no document yet";

  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return seen.last() == QStringLiteral("from first"); }));
  show(first, "renamed.pvdb");  // the same database: nothing is rebuilt
  show(second, "second.pvdb");
  ASSERT_TRUE(spinUntil([&] { return seen.last() == QStringLiteral("from second"); }));
  exec(*first, "INSERT INTO tags (id, name, uid, updated_at) VALUES (2, 'late', 't3', 1)");
  testsupport::settle();
  EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("from first"), QStringLiteral("loading"),
                               QStringLiteral("from second")}));
}

TEST_F(AppStateGraph, StreamsOfTheActivePortfolioFollowItsStoredChoice) {
  exec(*first, "INSERT INTO goals (id, portfolio_id, name, type, linked_account_id, target_amount, uid, updated_at) "
               "VALUES (1, 1, 'house', 0, 1, '10', 'g1', 1), (2, 2, 'car', 0, 1, '5', 'g2', 1)");
  exec(*first, "INSERT INTO settings (key, value) VALUES ('active.portfolio', '2')");
  exec(*second, "INSERT INTO settings (key, value) VALUES ('active.portfolio', 'two')");
  QStringList goals;
  StateSubscription subscription = container.listen(
      goalsStreamProvider, [&](const auto*, const AsyncValue<std::vector<Goal>>& next) { goals << shownText(next); });
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return !goals.isEmpty() && goals.last() == QStringLiteral("car"); }));
  show(second, "second.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(goalsStreamProvider).hasData(); }));
  EXPECT_EQ(container.read(activePortfolioProvider), 1) << "an unreadable choice leaves portfolio 1";

  container.controller(activePortfolioProvider).set(2);
  EXPECT_EQ(container.read(activePortfolioProvider), 2);
  ASSERT_TRUE(spinUntil([&] { return second->getSetting(QStringLiteral("active.portfolio")).result() ==
                                     QStringLiteral("2"); }));
}

// Counts its copies; equal by its number.
struct CopyCounted {
  int number = 0;
  static inline int copies = 0;
  explicit CopyCounted(int n) : number(n) {}
  CopyCounted(const CopyCounted& other) : number(other.number) { ++copies; }
  CopyCounted(CopyCounted&&) noexcept = default;
  CopyCounted& operator=(const CopyCounted& other) {
    number = other.number;
    ++copies;
    return *this;
  }
  CopyCounted& operator=(CopyCounted&&) noexcept = default;
  ~CopyCounted() = default;
  friend bool operator==(const CopyCounted& a, const CopyCounted& b) { return a.number == b.number; }
};

TEST_F(AppStateGraph, AStreamValueHoldsTheWatchsResultAndItsCopiesShareIt) {
  const StreamProvider<CopyCounted> tagCount(
      QStringLiteral("tagCount"), [](Ref& ref) -> std::optional<Watch<CopyCounted>> {
        AppDatabase* const db = ref.watch(databaseProvider);
        if (db == nullptr) return std::nullopt;
        return db->watches().watch<CopyCounted>({QStringLiteral("tags")}, [](Connection& c) {
          Statement count = c.prepare(QStringLiteral("SELECT COUNT(*) FROM tags"));
          return CopyCounted(count.step() ? static_cast<int>(count.row().integer(0)) : 0);
        });
      });
  CopyCounted::copies = 0;
  StateSubscription keep = container.listen(tagCount, [](const auto*, const AsyncValue<CopyCounted>&) {});
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(tagCount).hasData(); }));
  first
      ->transaction<void>([](TransactionContext& tx) {
        tx.connection().prepare(QStringLiteral("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'trip', 't1', 1)"))
            .run();
        tx.connection().noteWritten(QStringLiteral("tags"));
      })
      .waitForFinished();
  ASSERT_TRUE(spinUntil([&] {
    const AsyncValue<CopyCounted>& now = container.read(tagCount);
    return now.hasData() && now.value().number == 1;
  }));

  const AsyncValue<CopyCounted> copy = container.read(tagCount);
  EXPECT_EQ(copy.shared(), container.read(tagCount).shared());
  EXPECT_EQ(copy.dataOrNull(), container.read(tagCount).shared().get());
  EXPECT_EQ(CopyCounted::copies, 0) << "neither the delivery nor the copy of the value copied the result";
  EXPECT_EQ(AsyncValue<CopyCounted>::loading().shared(), nullptr);

  // Equal data in two objects is still equal.
  EXPECT_EQ(copy, AsyncValue<CopyCounted>::data(CopyCounted(1)));
  EXPECT_NE(copy, AsyncValue<CopyCounted>::data(CopyCounted(2)));
}

TEST_F(AppStateGraph, APortfolioChosenBeforeTheStoredOneIsReadWins) {
  exec(*first, "INSERT INTO settings (key, value) VALUES ('active.portfolio', '2')");
  show(first, "first.pvdb");
  (void)container.read(activePortfolioProvider);  // its read of the setting starts
  container.controller(activePortfolioProvider).set(3);
  testsupport::settle();
  EXPECT_EQ(container.read(activePortfolioProvider), 3);

  show(second, "second.pvdb");
  show(first, "first.pvdb");  // built again: the stored choice is read afresh
  ASSERT_TRUE(spinUntil([&] { return container.read(activePortfolioProvider) == 3; }));
}

TEST_F(AppStateGraph, TheUndoEntryBelongsToItsDocument) {
  show(first, "first.pvdb");
  UndoStack& undo = container.controller(undoProvider);
  int ran = 0;
  const auto entry = [&](const char* label) {
    return std::make_shared<const UndoEntry>(UndoEntry{QString::fromLatin1(label), [&ran] {
                                                          ++ran;
                                                          return QtFuture::makeReadyFuture();
                                                        }});
  };
  undo.push(entry("A"));
  undo.push(entry("B"));
  EXPECT_EQ(container.read(undoProvider)->singleUndoLabel, QStringLiteral("B"));
  undo.clear();  // announced: still undoable
  EXPECT_EQ(container.read(undoProvider), nullptr);
  finish(undo.undoLast({}));
  finish(undo.undoLast({}));
  EXPECT_EQ(ran, 1);

  undo.push(entry("C"));
  show(first, "renamed.pvdb");
  finish(undo.undoLast({}));
  EXPECT_EQ(ran, 2) << "the session changed, the database did not";

  undo.push(entry("D"));
  show(second, "second.pvdb");
  finish(undo.undoLast({}));
  EXPECT_EQ(ran, 2) << "another document";
}

TEST_F(AppStateGraph, AFailedUndoIsToldOnceAndTheEntryIsGone) {
  UndoStack& undo = container.controller(undoProvider);
  int failures = 0;
  auto promise = std::make_shared<QPromise<void>>();
  undo.push(std::make_shared<const UndoEntry>(UndoEntry{QStringLiteral("slow"), [promise] {
                                                          promise->start();
                                                          return promise->future();
                                                        }}));
  QFuture<void> undoing = undo.undoLast([&] { ++failures; });
  finish(undo.undoLast([&] { ++failures; }));  // during the slow undo: nothing to do
  promise->setException(std::make_exception_ptr(std::runtime_error("disk full")));
  promise->finish();
  ASSERT_TRUE(spinUntil([&] { return undoing.isFinished(); }));
  EXPECT_EQ(failures, 1);

  undo.push(std::make_shared<const UndoEntry>(
      UndoEntry{QStringLiteral("throws"), []() -> QFuture<void> { throw std::runtime_error("at once"); }}));
  finish(undo.undoLast([&] { ++failures; }));
  EXPECT_EQ(failures, 2);
  finish(undo.undoLast([&] { ++failures; }));
  EXPECT_EQ(failures, 2) << "nothing left, nothing told";
}

TEST_F(AppStateGraph, NavigationRetracesTheVisitedSections) {
  NavHistoryController& nav = container.controller(navHistoryProvider);
  const auto visit = [&](int section) { container.set(selectedSectionProvider, section); };
  const auto at = [&] { return container.read(selectedSectionProvider); };
  visit(3);
  visit(5);
  visit(5);  // already shown: nothing recorded
  nav.back();
  EXPECT_EQ(at(), 3);
  EXPECT_EQ(nav.state(), (NavHistory{{0}, {5}}));
  nav.back();
  EXPECT_EQ(at(), 0);
  EXPECT_EQ(nav.state(), (NavHistory{{}, {5, 3}}));
  nav.back();  // nothing behind
  nav.forward();
  EXPECT_EQ(at(), 3);
  EXPECT_EQ(nav.state(), (NavHistory{{0}, {5}}));
  visit(2);
  EXPECT_EQ(nav.state(), (NavHistory{{0, 3}, {}}));

  // Section 3 is hidden while shown: the rest renumbered, 0 shown unrecorded.
  visit(3);
  nav.onDestinationsChanged([](int old) { return old == 3 ? -1 : old > 3 ? old - 1 : old; }, 0);
  EXPECT_EQ(at(), 0);
  EXPECT_EQ(nav.state(), (NavHistory{{0, 2}, {}}));
  visit(1);
  EXPECT_EQ(nav.state(), (NavHistory{{0, 2, 0}, {}}));

  show(second, "second.pvdb");
  EXPECT_EQ(nav.state(), (NavHistory{{0, 2, 0}, {}})) << "the history survives a document switch";
  EXPECT_TRUE(container.read(sidePanelVisibleProvider));
}

TEST_F(AppStateGraph, TheInstanceIdIsMadeOnceAndKept) {
  exec(*first, "INSERT INTO settings (key, value) VALUES ('app.instance_id', '')");
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(appInstanceIdProvider).hasData(); }));
  const QString made = container.read(appInstanceIdProvider).value();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9a-f]{32}\\z")).match(made).hasMatch()) << made.toStdString();
  EXPECT_EQ(first->getSetting(QStringLiteral("app.instance_id")).result(), made);

  show(second, "second.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(appInstanceIdProvider).hasData(); }));
  EXPECT_NE(container.read(appInstanceIdProvider).value(), made);
  show(first, "first.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(appInstanceIdProvider).hasData(); }));
  EXPECT_EQ(container.read(appInstanceIdProvider).value(), made) << "read back, not made again";
}

// Category budgets over March 2024 from the categories and the month rows.
class CategoryBudgets : public AppStateGraph {
 protected:
  const DateRange march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

  QString budgets() {
    const AsyncValue<std::vector<CategoryBudget>> value = container.read(categoryBudgetsProvider, march);
    if (value.isLoading()) return QStringLiteral("loading");
    if (const AsyncError* error = value.errorOrNull()) {
      try {
        std::rethrow_exception(error->error);
      } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
      }
    }
    QStringList out;
    for (const CategoryBudget& each : value.value()) {
      out << each.name + u'=' + each.ownBudget.toString() + u'+' + each.monthBudget.toString();
    }
    return out.join(u',');
  }

  template <class T>
  static StreamProvider<std::vector<T>> failing(const char* table, const char* message) {
    return StreamProvider<std::vector<T>>(
        QString::fromLatin1(table), [table, message](Ref& ref) -> std::optional<Watch<std::vector<T>>> {
          AppDatabase* const db = ref.watch(databaseProvider);
          if (db == nullptr) return std::nullopt;
          return db->watches().watch<std::vector<T>>(
              {QString::fromLatin1(table)},
              [message](Connection&) -> std::vector<T> { throw std::runtime_error(message); });
        });
  }
};

TEST_F(CategoryBudgets, ComeFromBothStreamsOnceBothHaveData) {
  exec(*first, "INSERT INTO categories (id, name, budget_limit, budget_period, uid, updated_at) VALUES "
               "(1, 'Food', '310', NULL, 'c1', 1), (2, 'Odd', '31', 99, 'c2', 1)");
  exec(*first, "INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at) VALUES "
               "(1, 1, 1709287200, '62', 'h1', 1)");
  show(first, "first.pvdb");
  StateSubscription keep = container.listen(categoryBudgetsProvider, march,
                                            [](const auto*, const AsyncValue<std::vector<CategoryBudget>>&) {});
  EXPECT_EQ(budgets(), QStringLiteral("loading"));
  ASSERT_TRUE(spinUntil([&] { return !container.read(categoryBudgetsProvider, march).isLoading(); }));
  EXPECT_EQ(budgets(), QStringLiteral("Food=310+62,Odd=31+0")) << "an unknown period is monthly";
  keep.cancel();
  EXPECT_FALSE(container.holds(categoryBudgetsProvider, march));
  EXPECT_FALSE(container.holds(budgetLimitHistoryStreamProvider)) << "dropped with its last watcher";
}

TEST_F(CategoryBudgets, WaitForTheHistoryAndTellTheCategoriesErrorFirst) {
  const StreamProvider<std::vector<BudgetLimitHistoryData>> never(
      QStringLiteral("never"), [](Ref&) -> std::optional<Watch<std::vector<BudgetLimitHistoryData>>> {
        return std::nullopt;
      });
  {
    StateContainer waiting({Override::of(budgetLimitHistoryStreamProvider, never)});
    waiting.controller(documentManagerProvider).setSession({first, QStringLiteral("first.pvdb")});
    StateSubscription keep = waiting.listen(categoryBudgetsProvider, march, [](const auto*, const auto&) {});
    ASSERT_TRUE(spinUntil([&] { return waiting.read(categoriesStreamProvider).hasData(); }));
    EXPECT_TRUE(waiting.read(categoryBudgetsProvider, march).isLoading());
  }
  StateContainer failed({Override::of(categoriesStreamProvider, failing<Category>("categories", "categories failed")),
                         Override::of(budgetLimitHistoryStreamProvider,
                                      failing<BudgetLimitHistoryData>("budget_limit_history", "history failed"))});
  failed.controller(documentManagerProvider).setSession({first, QStringLiteral("first.pvdb")});
  StateSubscription keep = failed.listen(categoryBudgetsProvider, march, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] {
    return failed.read(categoriesStreamProvider).hasError() && failed.read(budgetLimitHistoryStreamProvider).hasError();
  }));
  const AsyncValue<std::vector<CategoryBudget>> value = failed.read(categoryBudgetsProvider, march);
  const AsyncError* error = value.errorOrNull();
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error->error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "categories failed");
  }
}

}  // namespace
}  // namespace pv
