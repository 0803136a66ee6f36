// What a listener may do to the container while it is being told: read the
// value it hears of and others, end its own subscription, fail.
#include <gtest/gtest.h>

#include <QObject>

#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"

namespace pv {
namespace {

const SettableProvider<int> base(QStringLiteral("base"), 1);
// Values held on the heap, dropped as soon as nothing listens to them.
const ComputedProvider<std::vector<int>> held(
    QStringLiteral("held"), [](Ref& ref) { return std::vector<int>(3, ref.watch(base)); }, Lifetime::whileWatched);
const ComputedProvider<std::vector<int>> other(
    QStringLiteral("other"), [](Ref& ref) { return std::vector<int>(2, ref.watch(base) * 10); },
    Lifetime::whileWatched);

class StateReentrancy : public ::testing::Test {
 protected:
  StateContainer container;
};

TEST_F(StateReentrancy, AListenerToldAtOnceHoldsTheValueItReads) {
  std::vector<int> told;
  bool heldInside = false;
  StateSubscription subscription = container.listen(
      held,
      [&](const std::vector<int>*, const std::vector<int>& next) {
        const std::vector<int> again = container.read(held);
        heldInside = container.holds(held);
        told = next;
        EXPECT_EQ(again, next);
      },
      true);
  EXPECT_TRUE(heldInside) << "the first listener's read does not drop the value it is told";
  EXPECT_EQ(told, std::vector<int>(3, 1));
  EXPECT_TRUE(container.holds(held));
  container.set(base, 2);
  EXPECT_EQ(told, std::vector<int>(3, 2)) << "registered: later changes are heard";
}

TEST_F(StateReentrancy, AnOwnersListenerToldAtOnceHoldsTheValueItReads) {
  QObject owner;
  std::vector<std::vector<int>> told;
  bool heldInside = false;
  container.observe(&owner, held, [&](const std::vector<int>& next) {
    const std::vector<int> again = container.read(held);
    heldInside = container.holds(held);
    told.push_back(next);
    EXPECT_EQ(again, next);
  });
  EXPECT_TRUE(heldInside);
  container.set(base, 4);
  EXPECT_EQ(told, (std::vector<std::vector<int>>{std::vector<int>(3, 1), std::vector<int>(3, 4)}))
      << "the value told at once, then each change once";
}

TEST_F(StateReentrancy, AValueLetGoOfOrReadInsideAListenerGoesOnlyOnceTheListenerReturns) {
  StateSubscription subscription;
  bool heldAfterCancel = false;
  bool otherInside = false;
  std::vector<int> toldAfterCancel;
  subscription = container.listen(held, [&](const std::vector<int>*, const std::vector<int>& next) {
    (void)container.read(other);
    otherInside = container.holds(other);
    subscription.cancel();  // its only listener
    heldAfterCancel = container.holds(held);
    toldAfterCancel = next;
  });
  container.set(base, 3);
  EXPECT_TRUE(otherInside) << "a value read inside a listener stays while it runs";
  EXPECT_TRUE(heldAfterCancel) << "the value being told stays while its listener runs";
  EXPECT_EQ(toldAfterCancel, std::vector<int>(3, 3));
  EXPECT_FALSE(container.holds(held)) << "let go of, it goes once the telling is over";
  EXPECT_FALSE(container.holds(other));
}

TEST_F(StateReentrancy, AListenerThatFailsAtOnceLeavesNoSubscriptionBehind) {
  EXPECT_THROW(
      {
        StateSubscription failed = container.listen(
            held, [](const std::vector<int>*, const std::vector<int>&) { throw std::runtime_error("refused"); },
            true);
      },
      std::runtime_error);
  EXPECT_FALSE(container.holds(held));
  // The container still tells and drops values after the failure.
  int heard = 0;
  {
    StateSubscription subscription =
        container.listen(held, [&](const std::vector<int>*, const std::vector<int>&) { ++heard; });
    container.set(base, 5);
  }
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(container.holds(held));
}

// A listener that fails on a change does not keep the other listeners or
// the dependants from it; the fault reaches whoever made the change.
const ComputedProvider<int> follower(QStringLiteral("follower"), [](Ref& ref) { return ref.watch(base) + 1; });
TEST_F(StateReentrancy, AFailingListenerKeepsNeitherTheOtherListenersNorTheDependantsFromTheChange) {
  int heard = 0;
  StateSubscription failing =
      container.listen(base, [](const int*, const int& next) {
        if (next == 7) throw std::runtime_error("refused");
      });
  StateSubscription hearing = container.listen(base, [&](const int*, const int& next) { heard = next; });
  EXPECT_EQ(container.read(follower), 2);
  EXPECT_THROW(container.set(base, 7), std::runtime_error);
  EXPECT_EQ(heard, 7);
  EXPECT_EQ(container.read(follower), 8) << "the dependant followed the change";
}

}  // namespace
}  // namespace pv
