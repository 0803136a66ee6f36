// The exception a call is expected to throw, for tests that check more of it
// than its type: fails the test, and gives none, when the call returns; any
// other exception goes on to the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <typeinfo>
#include <utility>

namespace pv::testing {

template <class E, class Call>
[[nodiscard]] std::optional<E> thrownBy(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "threw no " << typeid(E).name();
  return std::nullopt;
}

}  // namespace pv::testing
