#include <gtest/gtest.h>

#include <QFutureInterface>
#include <QObject>
#include <QPromise>

#include <memory>
#include <stdexcept>
#include <vector>

#include "database/engine/state_error.h"
#include "core/tests/test_application.h"
#include "app/tests/event_loop.h"
#include "app/state/future_value.h"
#include "app/state/state_container.h"

namespace pv {
namespace {

// Counts the builds of each value of one test.
struct Builds {
  int parity = 0;
  int label = 0;
  int sum = 0;
  int scoped = 0;
  int doubled = 0;
};
Builds* builds = nullptr;

const SettableProvider<int> numberSetting(QStringLiteral("number"), 1);
const SettableProvider<int> offset(QStringLiteral("offset"), 0);
const ComputedProvider<bool> parity(QStringLiteral("parity"), [](Ref& ref) {
  ++builds->parity;
  return ref.watch(numberSetting) % 2 == 0;
});
const ComputedProvider<QString> labelValue(QStringLiteral("label"), [](Ref& ref) {
  ++builds->label;
  return ref.watch(parity) ? QStringLiteral("even") : QStringLiteral("odd");
});
// Two paths from `number`: built once per change, with both inputs settled.
const ComputedProvider<int> doubled(QStringLiteral("doubled"), [](Ref& ref) {
  ++builds->doubled;
  return ref.watch(numberSetting) * 2;
});
const ComputedProvider<QString> sum(QStringLiteral("sum"), [](Ref& ref) {
  ++builds->sum;
  return QString::number(ref.watch(numberSetting)) + u'/' + QString::number(ref.watch(doubled)) + u'/' +
         ref.watch(labelValue);
});
const ComputedProvider<int> scoped(
    QStringLiteral("scoped"),
    [](Ref& ref) {
      ++builds->scoped;
      return ref.watch(numberSetting) + 100;
    },
    Lifetime::whileWatched);
const Family<int, ComputedProvider<int>> plus(
    QStringLiteral("plus"), [](const int& n) { return QString::number(n); },
    [](const int& n) {
      return ComputedProvider<int>(
          QStringLiteral("plus"), [n](Ref& ref) { return ref.watch(numberSetting) + n; }, Lifetime::whileWatched);
    });

class Counter final : public Controller<int> {
 public:
  int build(Ref& ref) override {
    ++built;
    return ref.watch(offset);
  }
  void add(int n) { setState(state() + n); }
  void stopped() override { ++*stops; }
  int built = 0;
  std::shared_ptr<int> stops = std::make_shared<int>(0);
};
const ControllerProvider<Counter> counterController(QStringLiteral("counter"),
                                                    [] { return std::make_unique<Counter>(); });

extern const ComputedProvider<int> loop;
const ComputedProvider<int> loopBack(QStringLiteral("loopBack"), [](Ref& ref) { return ref.watch(loop); });
const ComputedProvider<int> loop(QStringLiteral("loop"), [](Ref& ref) { return ref.watch(loopBack); });

class StateGraph : public ::testing::Test {
 protected:
  StateGraph() { builds = &counts; }
  ~StateGraph() override { builds = nullptr; }
  Builds counts;
  StateContainer container;
};

TEST_F(StateGraph, DependantsHearOnlyOfRealChanges) {
  std::vector<QString> heard;
  StateSubscription subscription = container.listen(
      labelValue, [&](const QString* previous, const QString& next) {
        heard.push_back((previous ? *previous : QStringLiteral("-")) + u'>' + next);
      },
      true);
  EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("->odd")});
  container.set(numberSetting, 3);  // parity stays odd: label is not rebuilt
  EXPECT_EQ(counts.parity, 2);
  EXPECT_EQ(counts.label, 1);
  container.set(numberSetting, 4);
  EXPECT_EQ(counts.label, 2);
  container.set(numberSetting, 4);  // the same value: nothing
  EXPECT_EQ(counts.parity, 3);
  EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("->odd"), QStringLiteral("odd>even")}));

  subscription.cancel();
  container.set(numberSetting, 5);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(container.read(labelValue), QStringLiteral("odd")) << "a container value stays and follows its inputs";
}

// A listener is told after its value's build, so it may read that value and
// others again, as screens redrawing from the graph do.
TEST_F(StateGraph, AListenerMayReadTheValueItIsToldAbout) {
  std::vector<QString> read;
  StateSubscription subscription = container.listen(labelValue, [&](const QString*, const QString& next) {
    read.push_back(next + u'=' + container.read(labelValue) + u'/' + QString::number(container.read(doubled)));
  });
  (void)container.read(labelValue);
  container.set(numberSetting, 2);
  container.set(numberSetting, 3);
  EXPECT_EQ(read, (std::vector<QString>{QStringLiteral("even=even/4"), QStringLiteral("odd=odd/6")}));
}

// `near` settles first; its listener reads `outer`, whose build reads the
// still unsettled `inner` on the way. Inner's listener, which reads outer
// too, must wait until outer's build is done.
const ComputedProvider<int> nearValue(QStringLiteral("near"), [](Ref& ref) { return ref.watch(numberSetting); });
const ComputedProvider<int> stepValue(QStringLiteral("step"), [](Ref& ref) { return ref.watch(numberSetting) + 1; });
const ComputedProvider<int> innerValue(QStringLiteral("inner"),
                                       [](Ref& ref) { return ref.watch(stepValue) + ref.watch(numberSetting); });
const ComputedProvider<int> outer(QStringLiteral("outer"),
                                  [](Ref& ref) { return ref.watch(numberSetting) * 100 + ref.watch(innerValue); });

TEST_F(StateGraph, AValueBuiltWhileAnotherIsBuildingTellsItsListenersOnceThatBuildIsDone) {
  std::vector<int> fromNear;
  std::vector<int> fromInner;
  StateSubscription nearHeard =
      container.listen(nearValue, [&](const int*, const int&) { fromNear.push_back(container.read(outer)); });
  StateSubscription innerHeard =
      container.listen(innerValue, [&](const int*, const int&) { fromInner.push_back(container.read(outer)); });
  StateSubscription outerKept = container.listen(outer, [](const int*, const int&) {});
  ASSERT_EQ(container.read(outer), 103);
  container.set(numberSetting, 2);
  EXPECT_EQ(fromNear, std::vector<int>{205});
  EXPECT_EQ(fromInner, std::vector<int>{205});
}

TEST_F(StateGraph, AValueRebuildsOnceItsInputsHaveSettled) {
  std::vector<QString> seen;
  StateSubscription subscription =
      container.listen(sum, [&](const QString*, const QString& next) { seen.push_back(next); });
  EXPECT_EQ(container.read(sum), QStringLiteral("1/2/odd"));
  counts.sum = 0;
  container.set(numberSetting, 2);
  EXPECT_EQ(counts.sum, 1);
  EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("2/4/even")}) << "no mix of old and new inputs";
}

TEST_F(StateGraph, AWhileWatchedValueGoesWhenNothingWatchesIt) {
  EXPECT_EQ(container.read(scoped), 101);
  EXPECT_FALSE(container.holds(scoped)) << "a read alone does not keep it";
  {
    StateSubscription subscription = container.listen(scoped, [](const int*, const int&) {});
    container.set(numberSetting, 2);
    EXPECT_TRUE(container.holds(scoped));
    EXPECT_EQ(container.read(scoped), 102);
  }
  EXPECT_FALSE(container.holds(scoped));
  counts.scoped = 0;
  EXPECT_EQ(container.read(scoped), 102);
  EXPECT_EQ(counts.scoped, 1) << "made afresh";

  // Family members alike, one per argument.
  {
    StateSubscription three = container.listen(plus, 3, [](const int*, const int&) {});
    EXPECT_EQ(container.read(plus, 3), 5);
    EXPECT_EQ(container.read(plus, 10), 12);
    EXPECT_TRUE(container.holds(plus, 3));
    EXPECT_FALSE(container.holds(plus, 10));
  }
  EXPECT_FALSE(container.holds(plus, 3));
}

TEST_F(StateGraph, ControllersRebuildOnTheirInputsAndSetTheirState) {
  Counter& c = container.controller(counterController);
  std::shared_ptr<int> stops = c.stops;
  std::vector<int> seen;
  StateSubscription subscription = container.listen(counterController, [&](const int* previous, const int& next) {
    seen.push_back(next - (previous ? *previous : 0));
  });
  c.add(5);
  EXPECT_EQ(container.read(counterController), 5);
  container.set(offset, 10);
  EXPECT_EQ(container.read(counterController), 10) << "built again from its input";
  EXPECT_EQ(c.built, 2);
  EXPECT_EQ(&container.controller(counterController), &c) << "one controller per container";
  EXPECT_EQ(seen, (std::vector<int>{5, 5}));
  subscription.cancel();
  EXPECT_EQ(*stops, 0);
  { StateContainer other; (void)other.controller(counterController); }
  EXPECT_EQ(*stops, 0) << "another container's controller";
}

TEST_F(StateGraph, OverridesReplaceAValueInOneContainer) {
  StateContainer seeded({Override::of(counterController, ControllerProvider<Counter>(QStringLiteral("counter"), [] {
                           auto made = std::make_unique<Counter>();
                           made->built = 100;
                           return made;
                         })),
                         Override::of(numberSetting, SettableProvider<int>(QStringLiteral("number"), 8))});
  EXPECT_EQ(seeded.controller(counterController).built, 101);
  EXPECT_EQ(seeded.read(labelValue), QStringLiteral("even"));
  EXPECT_EQ(container.read(labelValue), QStringLiteral("odd"));
}

TEST_F(StateGraph, ACycleAndAFailingBuildAreRefused) {
  EXPECT_THROW((void)container.read(loop), StateError);
  EXPECT_FALSE(container.holds(loop));
  const ComputedProvider<int> failing(QStringLiteral("failing"), [](Ref& ref) -> int {
    if (ref.watch(numberSetting) == 1) throw std::runtime_error("no");
    return 7;
  });
  EXPECT_THROW((void)container.read(failing), std::runtime_error);
  EXPECT_FALSE(container.holds(failing)) << "tried again on the next use";
  container.set(numberSetting, 2);
  EXPECT_EQ(container.read(failing), 7);
}

TEST_F(StateGraph, ObserversEndWithTheirOwner) {
  std::vector<int> seen;
  auto owner = std::make_unique<QObject>();
  container.observe(owner.get(), numberSetting, [&](const int& next) { seen.push_back(next); });
  container.set(numberSetting, 2);
  owner.reset();
  container.set(numberSetting, 3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  // An observer may outlive the container.
  auto later = std::make_unique<QObject>();
  {
    StateContainer shortLived;
    shortLived.observe(later.get(), numberSetting, [](const int&) {});
  }
  later.reset();
}

TEST_F(StateGraph, AFutureValueTakesOnlyTheLatestBuildsOutcome) {
  testsupport::ensureApplication();
  std::vector<std::shared_ptr<QPromise<int>>> promises;
  const FutureProvider<int> fetched(QStringLiteral("fetched"), [&](Ref& ref) -> std::optional<QFuture<int>> {
    (void)ref.watch(numberSetting);
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    promises.push_back(promise);
    return promise->future();
  });
  EXPECT_TRUE(container.read(fetched).isLoading());
  container.set(numberSetting, 2);
  ASSERT_EQ(promises.size(), 2u);
  promises[0]->addResult(1);
  promises[0]->finish();
  promises[1]->addResult(2);
  promises[1]->finish();
  ASSERT_TRUE(testsupport::spinUntil([&] { return container.read(fetched).hasData(); }));
  EXPECT_EQ(*container.read(fetched).dataOrNull(), 2);

  container.set(numberSetting, 3);
  promises[2]->setException(std::make_exception_ptr(std::runtime_error("offline")));
  promises[2]->finish();
  ASSERT_TRUE(testsupport::spinUntil([&] { return container.read(fetched).hasError(); }));
}

// Builds from whatever future the test hands it.
class Handed final : public AsyncController<int> {
 public:
  explicit Handed(QFuture<int> future) : future_(std::move(future)) {}

 protected:
  QFuture<int> buildAsync(Ref&) override { return future_; }

 private:
  QFuture<int> future_;
};

TEST_F(StateGraph, AFutureThatEndsWithoutAValueLeavesTheValueLoading) {
  testsupport::ensureApplication();
  const auto cancelled = [](QPromise<int>& promise) {
    promise.future().cancel();
    promise.finish();
  };
  const auto empty = [](QPromise<int>& promise) { promise.finish(); };
  for (const auto& end : {std::function<void(QPromise<int>&)>(cancelled), std::function<void(QPromise<int>&)>(empty)}) {
    QPromise<int> promise;
    promise.start();
    const FutureProvider<int> fetched(QStringLiteral("fetched"),
                                      [&](Ref&) -> std::optional<QFuture<int>> { return promise.future(); });
    const ControllerProvider<Handed> handed(QStringLiteral("handed"),
                                            [&] { return std::make_unique<Handed>(promise.future()); });
    StateContainer values;
    EXPECT_TRUE(values.read(fetched).isLoading());
    EXPECT_TRUE(values.read(handed).isLoading());
    end(promise);
    testsupport::settle();
    EXPECT_TRUE(values.read(fetched).isLoading()) << "nothing to read in it";
    EXPECT_TRUE(values.read(handed).isLoading());
  }
}

}  // namespace
}  // namespace pv
