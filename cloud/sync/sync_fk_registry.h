// The foreign-key registry of the synchronised tables: for each, its
// reference columns in the order the schema declares them, where each
// points and how it travels on the wire (as the parent's uid, as a currency
// descriptor, or not at all). Derived from the schema's own declarations
// once per open database. Worker thread only, on the document's connection.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "database/engine/state_error.h"

namespace pv {

class AppDatabase;
class Connection;

enum class FkKind { uid, currency, unsupported };

// "FkKind.uid", ...
[[nodiscard]] QString toString(FkKind kind);

struct FkColumn {
  QString column;
  QString parentTable;
  bool notNull = false;
  FkKind kind = FkKind::unsupported;

  // "FkColumn(account_id -> accounts, FkKind.uid, NOT NULL)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const FkColumn&, const FkColumn&) = default;
};

using SyncFkRegistry = std::map<QString, std::vector<FkColumn>>;

// A reference whose parent can not travel: names them and says what to do.
// A fault of the schema, not of the user's data.
class SyncFkRegistryError : public StateError {
 public:
  using StateError::StateError;
};

// The registry derived afresh, unchecked: two schema reads per table.
[[nodiscard]] SyncFkRegistry deriveSyncFkRegistry(Connection& connection);

// The registry of `db`, derived on first use and kept with the database.
// Throws SyncFkRegistryError, caching nothing, when a reference is
// unsupported.
[[nodiscard]] std::shared_ptr<const SyncFkRegistry> syncFkRegistry(AppDatabase& db, Connection& connection);

}  // namespace pv
