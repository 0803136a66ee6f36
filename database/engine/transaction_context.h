// The open transaction a transaction body runs in, handed to the body on the
// document's worker thread. Valid only during the body; never store it.
#pragma once

#include <utility>

namespace pv {

class Connection;
struct EditStampScope;

class TransactionContext {
 public:
  TransactionContext(Connection& connection, EditStampScope& stampScope) noexcept
      : connection_(&connection), stampScope_(&stampScope) {}
  TransactionContext(const TransactionContext&) = delete;
  TransactionContext& operator=(const TransactionContext&) = delete;

  [[nodiscard]] Connection& connection() const noexcept { return *connection_; }
  // The stamps of the outermost transaction; nested transactions share it.
  [[nodiscard]] EditStampScope& stampScope() const noexcept { return *stampScope_; }

  // A nested transaction joins this one: the body runs at once, and what it
  // writes stands or falls with the outermost transaction.
  template <class Body>
  decltype(auto) transaction(Body&& body) {
    return std::forward<Body>(body)(*this);
  }

 private:
  Connection* connection_;
  EditStampScope* stampScope_;
};

}  // namespace pv
