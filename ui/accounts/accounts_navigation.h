// The one way the accounts screens open a register. UI thread only.
#pragma once

#include <QtGlobal>

namespace pv {

class StateContainer;

// Makes the account the register's selected one and shows the register.
void openAccountRegister(StateContainer& container, qint64 accountId);

}  // namespace pv
