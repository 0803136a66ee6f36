// What an action of a list page (banks, categories, payees, tags) answers:
// done, with a brief notice or an undo to offer; refused, nothing written,
// with the words to show; or a question the page asks before it runs the
// action again with the answer. Any thread; the bodies run on the database
// worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "database/edit_write.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// Takes an action back on the document it ran on (the page holds that one).
struct ListUndo {
  QString label;  // the undo entry's words
  std::function<QFuture<void>(AppDatabase&)> undo;
};

struct ListDone {
  std::optional<QString> notice{};
  std::optional<ListUndo> undo{};
};
struct ListRefused {
  QString words;
};
// Asked before anything is written; a yes runs the action again confirmed.
struct ListQuestion {
  QString words;
};
using ListResult = std::variant<ListDone, ListRefused, ListQuestion>;

// A failed write in the words of its fault.
[[nodiscard]] ListResult refusedByFault(const std::exception_ptr& failure);

// Runs `body` (ListResult(TransactionContext&)) in one transaction of `db`;
// a failure rolls it back and `failed` (ListResult(const
// std::exception_ptr&)) answers for it, by default in the words of its fault.
template <class Body, class Failed = ListResult (*)(const std::exception_ptr&)>
[[nodiscard]] QFuture<ListResult> listWrite(AppDatabase& db, Body body, Failed failed = &refusedByFault) {
  return writeOrRefuse<ListResult>(db, std::move(body), std::move(failed));
}

// The clean-up of a list's unused rows.
struct UnusedRows {
  std::function<std::vector<qint64>(TransactionContext&)> find;
  // Finds them again and deletes them; the ids deleted.
  std::function<std::vector<qint64>(TransactionContext&)> remove;
  std::function<QFuture<void>(AppDatabase&, std::vector<qint64>)> restore;
  std::function<QString(int count)> question;
  std::function<QString(int count)> deleted;  // of 0: the notice that none is unused
};

// Unconfirmed: the notice when no row is unused, else the question.
// Confirmed: deletes the rows unused by now, with their undo; nothing to
// tell when none is left. A failure is answered by `failed`.
template <class Failed = ListResult (*)(const std::exception_ptr&)>
[[nodiscard]] QFuture<ListResult> deleteUnusedRows(AppDatabase& db, UnusedRows rows, bool confirmed,
                                                   Failed failed = &refusedByFault) {
  return listWrite(
      db,
      [rows = std::move(rows), confirmed](TransactionContext& tx) -> ListResult {
        if (!confirmed) {
          const auto count = static_cast<int>(rows.find(tx).size());
          if (count == 0) return ListDone{.notice = rows.deleted(0)};
          return ListQuestion{rows.question(count)};
        }
        std::vector<qint64> ids = rows.remove(tx);
        if (ids.empty()) return ListDone{};
        const QString label = rows.deleted(static_cast<int>(ids.size()));
        return ListDone{.undo = ListUndo{label, [restore = rows.restore, ids = std::move(ids)](AppDatabase& on) {
                                           return restore(on, ids);
                                         }}};
      },
      std::move(failed));
}

}  // namespace pv
