// A payee tidy whose answers the test chooses: each operation answers at
// once with its value or failure, or, while held, gives a future the test
// completes or fails by hand.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "ledger/payees/payee_tidy_plan.h"
#include "ledger/payees/payee_tidy_service.h"

namespace pv::testsupport {

template <class T>
class TidyAnswer {
 public:
  std::optional<T> value{};
  std::exception_ptr failure{};
  bool hold = false;
  int calls = 0;

  QFuture<T> next() {
    ++calls;
    if (hold) {
      auto promise = std::make_shared<QPromise<T>>();
      promise->start();
      held_.push_back(promise);
      return promise->future();
    }
    if (failure) return QtFuture::makeExceptionalFuture<T>(failure);
    if (!value) return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::logic_error("no answer")));
    return QtFuture::makeReadyFuture(*value);
  }
  [[nodiscard]] std::size_t pending() const noexcept { return held_.size(); }
  // The oldest held call.
  void complete(T answer) {
    const std::shared_ptr<QPromise<T>> promise = take();
    promise->addResult(std::move(answer));
    promise->finish();
  }
  void fail(std::exception_ptr error) {
    const std::shared_ptr<QPromise<T>> promise = take();
    promise->setException(std::move(error));
    promise->finish();
  }

 private:
  std::shared_ptr<QPromise<T>> take() {
    std::shared_ptr<QPromise<T>> promise = held_.front();
    held_.pop_front();
    return promise;
  }
  std::deque<std::shared_ptr<QPromise<T>>> held_;
};

class FakePayeeTidy final : public PayeeTidyService {
 public:
  // Plans from the payees with the keys asked for, unless `planAnswer` holds
  // or fails.
  std::vector<TidyPayee> payees{};
  std::vector<TidyTransaction> transactions{};
  TidyAnswer<PayeeTidyPlan> planAnswer{};
  std::vector<std::set<QString>> planKeys{};
  TidyAnswer<PayeeTidyOutcome> applyAnswer{};
  std::vector<PayeeTidyPlan> applied{};
  TidyAnswer<qint64> undoAnswer{};
  TidyAnswer<std::optional<PayeeTidyLog>> lastAnswer{};
  TidyAnswer<std::map<qint64, QString>> namesAnswer{};

  FakePayeeTidy() {
    lastAnswer.value = std::optional<PayeeTidyLog>();
    namesAnswer.value = std::map<qint64, QString>();
  }

  [[nodiscard]] PayeeTidyPlan planFor(const std::set<QString>& keys) const {
    return planPayeeTidy(payees, {}, transactions, keys);
  }
  // The names of the payees given.
  void nameThePayees() {
    std::map<qint64, QString> names;
    for (const TidyPayee& payee : payees) names.emplace(payee.id, payee.name);
    namesAnswer.value = names;
  }

  QFuture<PayeeTidyPlan> plan(std::set<QString> approvedClusters) override {
    planKeys.push_back(approvedClusters);
    if (!planAnswer.hold && !planAnswer.failure) planAnswer.value = planFor(approvedClusters);
    return planAnswer.next();
  }
  QFuture<PayeeTidyOutcome> apply(PayeeTidyPlan plan) override {
    applied.push_back(std::move(plan));
    return applyAnswer.next();
  }
  QFuture<qint64> undoLast() override { return undoAnswer.next(); }
  QFuture<std::optional<PayeeTidyLog>> lastTidy() override { return lastAnswer.next(); }
  QFuture<std::map<qint64, QString>> payeeNames() override { return namesAnswer.next(); }
};

}  // namespace pv::testsupport
