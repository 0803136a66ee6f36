// The state of a value that arrives asynchronously: loading, data, or an
// error. Stream, future and asynchronous controller values of the state
// container hold one. The data is held shared and immutable, so copying a
// value copies no data, and a stream hands on the list its source made.
#pragma once

#include <QString>

#include <cassert>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace pv {

struct AsyncError {
  std::exception_ptr error;
  QString stackTrace;  // empty where none was recorded
};

template <class T>
class AsyncValue {
 public:
  AsyncValue() = default;  // loading
  [[nodiscard]] static AsyncValue loading() { return {}; }
  [[nodiscard]] static AsyncValue data(T value) {
    return AsyncValue(std::in_place_index<1>, std::make_shared<const T>(std::move(value)));
  }
  // The data as it is shared, not copied; never null.
  [[nodiscard]] static AsyncValue fromShared(std::shared_ptr<const T> value) {
    assert(value != nullptr);
    return AsyncValue(std::in_place_index<1>, std::move(value));
  }
  [[nodiscard]] static AsyncValue failure(std::exception_ptr error, QString stackTrace = {}) {
    return AsyncValue(std::in_place_index<2>, AsyncError{std::move(error), std::move(stackTrace)});
  }

  [[nodiscard]] bool isLoading() const noexcept { return state_.index() == 0; }
  [[nodiscard]] bool hasData() const noexcept { return state_.index() == 1; }
  [[nodiscard]] bool hasError() const noexcept { return state_.index() == 2; }

  // The data; std::bad_variant_access without any.
  [[nodiscard]] const T& value() const { return *std::get<1>(state_); }
  // The data, or null while loading or failed.
  [[nodiscard]] const T* dataOrNull() const noexcept {
    const std::shared_ptr<const T>* held = std::get_if<1>(&state_);
    return held != nullptr ? held->get() : nullptr;
  }
  // The data itself, shared with this value, or null while loading or failed.
  [[nodiscard]] std::shared_ptr<const T> shared() const noexcept {
    const std::shared_ptr<const T>* held = std::get_if<1>(&state_);
    return held != nullptr ? *held : nullptr;
  }
  [[nodiscard]] const AsyncError* errorOrNull() const noexcept { return std::get_if<2>(&state_); }

  // Two errors are equal only when they hold the same exception object.
  friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
    if (a.state_.index() != b.state_.index()) return false;
    if (a.hasData()) {
      const std::shared_ptr<const T>& left = std::get<1>(a.state_);
      const std::shared_ptr<const T>& right = std::get<1>(b.state_);
      return left == right || *left == *right;
    }
    if (a.hasError()) return std::get<2>(a.state_).error == std::get<2>(b.state_).error;
    return true;
  }

 private:
  template <std::size_t I, class V>
  AsyncValue(std::in_place_index_t<I> index, V&& value) : state_(index, std::forward<V>(value)) {}

  std::variant<std::monostate, std::shared_ptr<const T>, AsyncError> state_;
};

}  // namespace pv
