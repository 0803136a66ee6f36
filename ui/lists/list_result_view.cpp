#include "ui/lists/list_result_view.h"

#include <QWidget>

#include <exception>
#include <utility>

#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "database/engine/state_error.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

void offerListUndo(StateContainer& state, const std::weak_ptr<AppDatabase>& document, const ListUndo& undo) {
  auto entry = std::make_shared<const UndoEntry>(UndoEntry{undo.label, [document, undo = undo.undo] {
    if (const std::shared_ptr<AppDatabase> db = document.lock()) return undo(*db);
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(StateError("the document is closed")));
  }});
  state.controller(undoProvider).push(std::move(entry));
}

void showListResult(QWidget& page, StateContainer& state, const std::weak_ptr<AppDatabase>& document,
                    const ListResult& result) {
  if (const auto* refused = std::get_if<ListRefused>(&result)) {
    if (SnackBarHost* host = nearestSnackBarHost(&page)) (void)showFailureSnackBarOnce(*host, refused->words);
    return;
  }
  const auto* done = std::get_if<ListDone>(&result);
  if (done == nullptr) return;
  if (done->notice) {
    if (SnackBarHost* host = nearestSnackBarHost(&page)) (void)host->show(SnackBarContent{.message = *done->notice});
  }
  if (done->undo) offerListUndo(state, document, *done->undo);
}

}  // namespace pv
