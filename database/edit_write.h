// The write of an editor: one transaction in a task of its own on the
// database worker, whose failure becomes the editor's result rather than
// the future's. Worker thread only for the bodies.
#pragma once

#include <QFuture>

#include <exception>
#include <utility>

#include "database/database.h"

namespace pv {

// Runs `body` (R(TransactionContext&)) in one transaction; a throw rolls it
// back and `failed` (R(const std::exception_ptr&)) words it. The future
// finishes on the worker; it fails only when the task cannot run (a
// closed document).
template <class R, class Body, class Failed>
[[nodiscard]] QFuture<R> writeOrRefuse(AppDatabase& db, Body body, Failed failed) {
  // Caught outside the transaction: inside, the rollback would be lost.
  return db.run<R>([&db, body = std::move(body), failed = std::move(failed)](Connection& connection) -> R {
    try {
      return db.runInTransaction<R>(connection, body);
    } catch (...) {
      return failed(std::current_exception());
    }
  });
}

}  // namespace pv
