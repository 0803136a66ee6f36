// The plain-SQL side of row application: which names of an incoming row may
// enter a statement, the columns and column defaults of a synchronised table
// (read once per table and open database), wire values as bound values, and
// the savepoint that keeps one record's write whole. Worker thread only,
// inside the pull's transaction; database failures throw DatabaseError.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/json_text.h"
#include "database/engine/sql_value.h"

namespace pv {

class AppDatabase;
class Connection;

// "^[a-z_][a-z0-9_]*$": the only names of outside origin that reach SQL text.
[[nodiscard]] bool isSafeIdentifier(const QString& name);

// The column names of `table`, a synchronised table.
[[nodiscard]] std::shared_ptr<const std::set<QString>> liveColumnsOf(AppDatabase& db, Connection& connection,
                                                                     const QString& table);

// Each column's default value (null without one); a column whose default is
// volatile (now, current_..., random) has no entry.
using ColumnDefaults = std::map<QString, SqlValue>;
[[nodiscard]] std::shared_ptr<const ColumnDefaults> columnDefaultsOf(AppDatabase& db, Connection& connection,
                                                                     const QString& table);

// A wire value as bound: null, a boolean as 0 or 1, numbers as they are (an
// unsigned one past 64 signed bits as a double), texts, and a list or a map
// as its JSON text.
[[nodiscard]] SqlValue sqlValueOfJson(const OrderedJson& value);
// Equal as stored values, an integer and a real of the same value alike.
[[nodiscard]] bool sameSqlValue(const SqlValue& a, const SqlValue& b);
// An integer, or a real cut to a whole number; none for anything else.
[[nodiscard]] std::optional<qint64> asInt(const SqlValue& value);
[[nodiscard]] std::optional<qint64> asInt(const OrderedJson& value);

// Runs `body` inside its own savepoint. A body that returns false or throws
// leaves nothing behind. A constraint failure comes back as its text
// ("NOT NULL constraint failed: transactions.amount"); any other error is
// thrown again.
[[nodiscard]] std::optional<QString> guarded(Connection& connection, const std::function<bool()>& body);

}  // namespace pv
