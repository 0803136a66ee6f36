// The one change the user can take back now. Screens push an entry that
// knows how to reverse their change; the shell announces it once (then
// clears the announcement) and runs it on request. One entry deep: a push
// replaces the entry before it, and another document drops it. An entry's
// undo may finish on any thread; undoLast's future finishes on the caller's
// thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

struct UndoEntry {
  QString singleUndoLabel;
  std::function<QFuture<void>()> undo;
};

// The state: the entry pushed and not yet announced, or null.
class UndoStack final : public Controller<std::shared_ptr<const UndoEntry>> {
 public:
  std::shared_ptr<const UndoEntry> build(Ref& ref) override;

  void push(std::shared_ptr<const UndoEntry> entry);
  // Ends the announcement; the entry can still be undone.
  void clear();
  // The entry an undo would run, taken out of the stack.
  [[nodiscard]] std::shared_ptr<const UndoEntry> consumeForUndo();
  // Runs the entry, if any; `onFailure` hears of a failed undo, nothing else
  // does. The entry is gone before its undo starts, so a second request
  // during a slow undo finds nothing.
  QFuture<void> undoLast(std::function<void()> onFailure);

 private:
  std::shared_ptr<const UndoEntry> last_;
};

}  // namespace pv
