// The values of the application's state graph, declared by concern so that a
// unit includes only those it names. The root is databaseProvider, the open
// document's database: every entity stream, document preference and the undo
// stack derive from it, so opening another document re-binds them all.
// Section and panel state, the navigation history and machine-wide
// preferences do not follow the document. Defined in app_state.cpp.
#pragma once

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/state/telemetry_values.h"
