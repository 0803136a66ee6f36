// What the account form shows besides its fields: the question before an
// account's currency changes, and the notice of a rename that rewrote
// formulas, with its undo. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class AppDatabase;
struct AccountRenameFormulas;

// True for "Change currency"; shown with open() over `parent`, answered
// when it closes (on the UI thread). A dismissed question answers false.
[[nodiscard]] QFuture<bool> askCurrencyChange(QWidget* parent, const QString& body);

// The persistent notice over the nearest failure-bar host of `over`, when
// it still lives; Undo puts the formulas back in `db`.
void showAccountRenameNotice(QWidget* over, StateContainer& container, AppDatabase* db,
                             const AccountRenameFormulas& rename);

}  // namespace pv
