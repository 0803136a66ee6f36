// The default document: its start-up chain at first use, and the default
// document put in place of the open one. Its futures finish on the
// application's thread.
#pragma once

#include <QFuture>

#include <memory>

namespace pv {

class AppDatabase;
class ManagerPort;

// Prepares the default document's database of the first session, pushes its
// recents entry and handles a pending audit; gives up once another session
// was activated since `generation`. Never fails: what goes wrong is
// reported, or dropped when the chain was abandoned.
[[nodiscard]] QFuture<void> runDefaultChain(ManagerPort& port, std::shared_ptr<AppDatabase> db, int generation);
// The default document in place of the open one: as the closed
// placeholder (quick check, then any pending audit), or as the default
// session again after a restore (neither).
[[nodiscard]] QFuture<void> switchToDefault(ManagerPort& port, bool closedPlaceholder);

}  // namespace pv
