// The tags page's delete without its widgets (the tag form's writes are the
// tag editor's): one transaction that answers with one result; a failure is
// refused in the words of its fault. The future finishes on the database
// worker.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;

class TagActions {
 public:
  explicit TagActions(AppDatabase& db) : db_(db) {}

  // Removes the tag for good, from its schedules and transactions too; no
  // undo.
  [[nodiscard]] QFuture<ListResult> remove(qint64 tagId) const;

 private:
  AppDatabase& db_;
};

}  // namespace pv
