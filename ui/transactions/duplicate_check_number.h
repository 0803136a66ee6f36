// The duplicate check-number question, asked when a number already used in
// the account is saved again: shown with open() over the screen, never a
// nested event loop, and answered through the future. Ticking "Don't show
// this warning again" switches the document's warning off, whatever the
// answer, before the answer is given. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace pv {

class StateContainer;

// True for Yes; No and any other way of closing give false. The future
// finishes on the UI thread.
[[nodiscard]] QFuture<bool> askDuplicateCheckNumber(QWidget* screen, StateContainer& state, const QString& number);

}  // namespace pv
