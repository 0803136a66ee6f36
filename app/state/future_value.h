// Future values and the controllers that load from a future: the outcome of
// one asynchronous computation as an asynchronous value, or taken into a
// controller's state once it arrives. Made again like any value; a result of
// an earlier build is dropped. The futures they are handed may finish on any
// thread: they are watched from the container's.
#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/future_watch.h"
#include "app/state/async_value.h"
#include "app/state/state_container.h"

namespace pv {

namespace state_detail {

// Awaits one future on the UI thread; a new await or stop() drops the last.
// The outcome is the value, the failure, or loading for a future that ended
// with no value (cancelled): there is nothing in it to read.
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
  [[nodiscard]] static AsyncValue<T> outcome(const QFuture<T>& future) {
    if (std::exception_ptr error = failureOf(future)) return AsyncValue<T>::failure(std::move(error));
    if (!holdsValue(future)) return AsyncValue<T>::loading();
    return AsyncValue<T>::data(future.result());
  }

  std::unique_ptr<QFutureWatcher<T>> watcher_;
};

template <class T>
class FutureMaker final : public Maker {
 public:
  explicit FutureMaker(std::function<std::optional<QFuture<T>>(Ref&)> make) : make_(std::move(make)) {}

  bool build(Ref& ref, Node& node) override {
    await_.stop();
    const bool changed = storeValue(node, AsyncValue<T>::loading());
    std::optional<QFuture<T>> future = make_(ref);
    if (!future.has_value()) return changed;
    await_.await(std::move(*future), [&node](AsyncValue<T> outcome) {
      if (!outcome.isLoading() && storeValue(node, std::move(outcome))) changedOutsideBuild(node);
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
  [[nodiscard]] state_detail::NodeSpec spec() const { return spec_(*this); }

 private:
  static state_detail::NodeSpec made(const FutureProvider& self) {
    return state_detail::specOf<Value>(self.name_, self.lifetime_,
                                       std::make_unique<state_detail::FutureMaker<T>>(self.make_));
  }

  QString name_;
  std::function<std::optional<QFuture<T>>(Ref&)> make_;
  Lifetime lifetime_;
  state_detail::MakeSpecOf<FutureProvider> spec_ = &made;
};

// A controller that takes what one load brings into its state once it
// arrives. A new load drops the one before, and so does choose(): a load
// still running when the state is chosen never overrides it. A load that
// ends with no value (cancelled) brings nothing.
template <class S, class L = S>
class LoadOnceController : public Controller<S> {
 protected:
  // Awaits `future` in place of any load before it.
  void load(QFuture<L> future) {
    await_.await(std::move(future), [this](AsyncValue<L> outcome) {
      if (const L* value = outcome.dataOrNull()) {
        loaded(*value);
      } else if (const AsyncError* error = outcome.errorOrNull()) {
        loadFailed(error->error);
      }
    });
  }
  // What the load brought, on the container's thread.
  virtual void loaded(const L& value) = 0;
  // The load failed; by default the state stays as it is.
  virtual void loadFailed(const std::exception_ptr& /*error*/) {}
  // The state becomes `value` now; a load still awaited is dropped.
  void choose(S value) {
    dropLoad();
    this->setState(std::move(value));
  }
  void dropLoad() { await_.stop(); }
  void stopped() override { dropLoad(); }

 private:
  state_detail::FutureAwait<L> await_;
};

// A controller whose build is asynchronous: its state is loading until the
// build's future settles (a later build's result replaces an earlier one).
template <class S>
class AsyncController : public LoadOnceController<AsyncValue<S>, S> {
 public:
  AsyncValue<S> build(Ref& ref) final {
    this->load(buildAsync(ref));
    return AsyncValue<S>::loading();
  }

 protected:
  [[nodiscard]] virtual QFuture<S> buildAsync(Ref& ref) = 0;
  // The state becomes `value` now; a build still awaited is dropped.
  void settle(S value) { this->choose(AsyncValue<S>::data(std::move(value))); }

 private:
  void loaded(const S& value) final { this->setState(AsyncValue<S>::data(value)); }
  void loadFailed(const std::exception_ptr& error) final { this->setState(AsyncValue<S>::failure(error)); }
};

}  // namespace pv
