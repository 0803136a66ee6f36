// Future values and asynchronous controllers of the state container: the
// outcome of one asynchronous computation as an asynchronous value. Made
// again like any value; a result of an earlier build is dropped. The futures
// it is handed may finish on any thread: they are watched from the
// container's.
#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/state/async_value.h"
#include "app/state/state_container.h"

namespace pv {

namespace state_detail {

// Awaits one future on the UI thread; a new await or stop() drops the last.
template <class T>
class FutureAwait {
 public:
  void await(QFuture<T> future, std::function<void(AsyncValue<T>)> settle) {
    watcher_ = std::make_unique<QFutureWatcher<T>>();
    QFutureWatcher<T>* watcher = watcher_.get();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, settle = std::move(settle)] {
      settle(outcome(watcher->future()));
    });
    watcher->setFuture(std::move(future));
  }
  void stop() { watcher_.reset(); }

 private:
  static AsyncValue<T> outcome(QFuture<T> future) {
    try {
      return AsyncValue<T>::data(future.result());
    } catch (...) {
      return AsyncValue<T>::failure(std::current_exception());
    }
  }

  std::unique_ptr<QFutureWatcher<T>> watcher_;
};

template <class T>
class FutureNode final : public TypedNode<AsyncValue<T>> {
 public:
  FutureNode(StateContainer& container, QString name, Lifetime lifetime,
             std::function<std::optional<QFuture<T>>(Ref&)> make)
      : TypedNode<AsyncValue<T>>(container, std::move(name), lifetime), make_(std::move(make)) {}

  bool build(Ref& ref) override {
    await_.stop();
    const bool changed = this->store(AsyncValue<T>::loading());
    std::optional<QFuture<T>> future = make_(ref);
    if (!future.has_value()) return changed;
    await_.await(std::move(*future), [this](AsyncValue<T> outcome) {
      if (this->store(std::move(outcome))) this->changedOutsideBuild();
    });
    return changed;
  }
  void stop() override { await_.stop(); }

 private:
  std::function<std::optional<QFuture<T>>(Ref&)> make_;
  FutureAwait<T> await_;
};

}  // namespace state_detail

// A future value; a make function that gives no future (no document open)
// leaves the value loading.
template <class T>
class FutureProvider {
 public:
  using Value = AsyncValue<T>;
  FutureProvider(QString name, std::function<std::optional<QFuture<T>>(Ref&)> make,
                 Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] std::unique_ptr<state_detail::Node> makeNode(StateContainer& container) const {
    return std::make_unique<state_detail::FutureNode<T>>(container, name_, lifetime_, make_);
  }

 private:
  QString name_;
  std::function<std::optional<QFuture<T>>(Ref&)> make_;
  Lifetime lifetime_;
};

// A controller whose build is asynchronous: its state is loading until the
// build's future settles (a later build's result replaces an earlier one).
template <class S>
class AsyncController : public Controller<AsyncValue<S>> {
 public:
  AsyncValue<S> build(Ref& ref) final {
    await_.await(buildAsync(ref), [this](AsyncValue<S> outcome) { this->setState(std::move(outcome)); });
    return AsyncValue<S>::loading();
  }

 protected:
  [[nodiscard]] virtual QFuture<S> buildAsync(Ref& ref) = 0;
  void stopped() override { await_.stop(); }
  // The state becomes `value` now; a build still awaited is dropped.
  void settle(S value) {
    await_.stop();
    this->setState(AsyncValue<S>::data(std::move(value)));
  }

 private:
  state_detail::FutureAwait<S> await_;
};

}  // namespace pv
