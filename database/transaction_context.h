// The open transaction a transaction body runs in, handed to the body on the
// document's worker thread. Valid only during the body; never store it.
#pragma once

#include <utility>

namespace pv {

class Connection;

class TransactionContext {
 public:
  explicit TransactionContext(Connection& connection) noexcept : connection_(&connection) {}
  TransactionContext(const TransactionContext&) = delete;
  TransactionContext& operator=(const TransactionContext&) = delete;

  [[nodiscard]] Connection& connection() const noexcept { return *connection_; }

  // A nested transaction joins this one: the body runs at once, and what it
  // writes stands or falls with the outermost transaction.
  template <class Body>
  decltype(auto) transaction(Body&& body) {
    return std::forward<Body>(body)(*this);
  }

 private:
  Connection* connection_;
};

}  // namespace pv
