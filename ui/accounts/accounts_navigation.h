// The one way the accounts screens open a register, and the restore of an
// account from the trash. UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

namespace pv {

class AppDatabase;
class StateContainer;

// Makes the account the register's selected one and shows the register.
void openAccountRegister(StateContainer& container, qint64 accountId);

// Clears the account's deletion mark with an edit stamp, so that it is
// listed again; finishes on the document's worker with whether a deleted
// account was found. A failure reaches the caller.
[[nodiscard]] QFuture<bool> restoreAccountFromTrash(AppDatabase& db, qint64 accountId);

}  // namespace pv
