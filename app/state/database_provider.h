// The open document's database, the root of the state graph: every entity
// stream, document preference and the undo stack derive from it, so opening
// another document re-binds them all.
#pragma once

#include <QString>

#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class DocumentSessionController;

inline constexpr const char* kAppInstanceIdSetting = "app.instance_id";

extern const ControllerProvider<DocumentSessionController> documentManagerProvider;
// Null while no document is open; the same object for a session that only
// changed its name or flags, which rebuilds nothing.
extern const ComputedProvider<AppDatabase*> databaseProvider;
// The document's instance id, 32 lowercase hexadecimal digits, made and
// stored when missing or empty.
extern const FutureProvider<QString> appInstanceIdProvider;

}  // namespace pv
