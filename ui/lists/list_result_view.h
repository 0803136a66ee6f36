// How a list page shows what its service answered: a notice or a refusal
// in the nearest message area, and an undo offered on the state's undo
// stack for the document the action ran on. A question is the page's to
// ask. UI thread only.
#pragma once

#include <memory>

#include "ledger/lists/list_result.h"

class QWidget;

namespace pv {

class AppDatabase;
class StateContainer;

// The entry holds `document` weakly: once it has closed the undo fails.
void offerListUndo(StateContainer& state, const std::weak_ptr<AppDatabase>& document, const ListUndo& undo);

// Shows a done or refused result from `page`; a question shows nothing.
void showListResult(QWidget& page, StateContainer& state, const std::weak_ptr<AppDatabase>& document,
                    const ListResult& result);

}  // namespace pv
