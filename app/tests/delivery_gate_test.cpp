#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

const SettableProvider<int> gatedFirst(QStringLiteral("first"), 0);
const SettableProvider<int> gatedSecond(QStringLiteral("second"), 0);
const ComputedProvider<int> gatedFirstDoubled(
    QStringLiteral("firstDoubled"), [](Ref& ref) { return ref.watch(gatedFirst) * 2; }, Lifetime::whileWatched);

// A scope with an owner inside it (a grandchild, as a page's controls are)
// and one outside; what each owner hears goes into one log, in order.
class Gate : public ::testing::Test {
 protected:
  Gate() : inside_(new QObject(new QObject(scope_.get()))) {}

  void observe(QObject* owner, const SettableProvider<int>& provider, const QString& name) {
    container_.observe(owner, provider, [this, name](const int& n) { log_.push_back(name + QString::number(n)); });
  }

  StateContainer container_;
  std::unique_ptr<QObject> scope_ = std::make_unique<QObject>();
  std::unique_ptr<QObject> outside_ = std::make_unique<QObject>();
  QObject* inside_;
  std::vector<QString> log_;
};

TEST_F(Gate, AClosedScopeHoldsTheLatestValueOfEachSubscriptionUntilItOpens) {
  observe(inside_, gatedFirst, QStringLiteral("a"));
  observe(scope_.get(), gatedSecond, QStringLiteral("b"));
  std::vector<QString> listened;
  const StateSubscription c =
      container_.listen(inside_, gatedFirst, [&](const int* previous, const int& next) {
        listened.push_back((previous ? QString::number(*previous) : QStringLiteral("-")) + u'>' +
                           QString::number(next));
      });
  observe(outside_.get(), gatedFirst, QStringLiteral("out"));
  log_.clear();

  container_.setScopeOpen(scope_.get(), false);
  observe(inside_, gatedFirst, QStringLiteral("d"));
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("d0")}) << "the value told at once does not wait";
  log_.clear();
  for (const int n : {1, 2, 3}) container_.set(gatedFirst, n);
  container_.set(gatedSecond, 7);
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("out1"), QStringLiteral("out2"), QStringLiteral("out3")}));
  EXPECT_TRUE(listened.empty());

  log_.clear();
  container_.setScopeOpen(scope_.get(), true);
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("a3"), QStringLiteral("b7"), QStringLiteral("d3")}))
      << "the latest only, in the order the subscriptions were made";
  EXPECT_EQ(listened, std::vector<QString>{QStringLiteral("->3")}) << "the values in between were never seen";

  log_.clear();
  container_.setScopeOpen(scope_.get(), false);
  container_.setScopeOpen(scope_.get(), true);
  EXPECT_TRUE(log_.empty()) << "nothing missed, nothing told";
  container_.set(gatedFirst, 4);
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("a4"), QStringLiteral("out4"), QStringLiteral("d4")}));
  EXPECT_EQ(listened.back(), QStringLiteral("3>4"));
}

TEST_F(Gate, WhatGoesWhileClosedHearsNothing) {
  observe(inside_, gatedFirst, QStringLiteral("gone"));
  auto* kept = new QObject(scope_.get());
  observe(kept, gatedFirst, QStringLiteral("kept"));
  log_.clear();
  container_.setScopeOpen(scope_.get(), false);
  container_.set(gatedFirst, 1);
  delete inside_;
  container_.setScopeOpen(scope_.get(), true);
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("kept1")}) << "an owner destroyed while held";

  log_.clear();
  container_.setScopeOpen(scope_.get(), false);
  container_.set(gatedFirst, 2);
  scope_.reset();
  container_.set(gatedFirst, 3);
  EXPECT_TRUE(log_.empty()) << "a scope destroyed while closed";
  // Forgotten with its object: one made later, perhaps at the same
  // address, is no scope.
  auto later = std::make_unique<QObject>();
  observe(later.get(), gatedFirst, QStringLiteral("later"));
  container_.set(gatedFirst, 4);
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("later3"), QStringLiteral("later4")}));
}

TEST_F(Gate, AToldListenerMayCloseTheScopeAgainOrLetGoOfItsValue) {
  // The first one told closes the scope again: the second waits on.
  container_.observe(inside_, gatedFirst, [this](const int& n) {
    log_.push_back(QStringLiteral("closer") + QString::number(n));
    if (n == 1) container_.setScopeOpen(scope_.get(), false);
  });
  // The last listener of a value that goes when unwatched lets go of it
  // while it reads what it is told.
  std::vector<int> doubledValues;
  auto self = std::make_shared<StateSubscription>();
  *self = container_.listen(scope_.get(), gatedFirstDoubled, [&](const int*, const int& n) {
    self->cancel();
    doubledValues.push_back(n);
  });
  log_.clear();

  container_.setScopeOpen(scope_.get(), false);
  container_.set(gatedFirst, 1);
  container_.setScopeOpen(scope_.get(), true);
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("closer1")});
  EXPECT_TRUE(doubledValues.empty());
  container_.set(gatedFirst, 2);
  container_.setScopeOpen(scope_.get(), true);
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("closer1"), QStringLiteral("closer2")}));
  EXPECT_EQ(doubledValues, std::vector<int>{4});
  EXPECT_FALSE(container_.holds(gatedFirstDoubled)) << "it went once all were told";
}

}  // namespace
}  // namespace pv
