#include "cloud/sync/syncable_row_io.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/json_integer.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

constexpr std::string_view kSavepoint = "SAVEPOINT q1076_apply";
constexpr std::string_view kRelease = "RELEASE SAVEPOINT q1076_apply";
constexpr std::string_view kRollback = "ROLLBACK TO SAVEPOINT q1076_apply";

void requireSyncable(const QString& table) {
  // The caches are read by table name; only the fixed names pass.
  if (!isSyncableTable(table.toStdString())) throw ArgumentError("table", "must be a synchronised table");
}

template <class T, class Derive>
std::shared_ptr<const T> cached(AppDatabase& db, const QString& name, Derive derive) {
  if (auto found = db.derivedValues().find(name)) return std::static_pointer_cast<const T>(found);
  auto value = std::make_shared<const T>(derive());
  db.derivedValues().put(name, value);
  return value;
}

// Once per record: the statements are kept.
void runKept(Connection& connection, std::string_view sql) { connection.prepareCached(sql)->run(); }

void rollBack(Connection& connection) noexcept {
  try {
    runKept(connection, kRollback);
    runKept(connection, kRelease);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the error that led here is the one to report
  }
}

}  // namespace

bool isSafeIdentifier(const QString& name) {
  if (name.isEmpty()) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool letter = (c >= u'a' && c <= u'z') || c == u'_';
    if (!letter && (i == 0 || c < u'0' || c > u'9')) return false;
  }
  return true;
}

std::shared_ptr<const std::set<QString>> liveColumnsOf(AppDatabase& db, Connection& connection, const QString& table) {
  requireSyncable(table);
  return cached<std::set<QString>>(db, QStringLiteral("syncableRowIoLiveColumns.") + table, [&] {
    std::set<QString> columns;
    CachedStatement select = connection.prepareCached(std::string_view("SELECT name FROM pragma_table_info(?)"));
    select->bind(1, table);
    while (select->step()) columns.insert(select->row().text(0));
    return columns;
  });
}

std::shared_ptr<const ColumnDefaults> columnDefaultsOf(AppDatabase& db, Connection& connection, const QString& table) {
  requireSyncable(table);
  return cached<ColumnDefaults>(db, QStringLiteral("syncableRowIoColumnDefaults.") + table, [&] {
    static const QRegularExpression volatileDefault(QStringLiteral("now|current_|random"),
                                                    QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<QString, std::optional<QString>>> declared;
    {
      CachedStatement select =
          connection.prepareCached(std::string_view("SELECT name, dflt_value FROM pragma_table_info(?)"));
      select->bind(1, table);
      while (select->step()) {
        const ResultRow row = select->row();
        declared.emplace_back(row.text(0), row.isNull(1) ? std::nullopt : std::optional(row.text(1)));
      }
    }
    ColumnDefaults defaults;
    for (const auto& [column, expression] : declared) {
      if (!expression) {
        defaults.emplace(column, SqlNull{});
        continue;
      }
      if (volatileDefault.match(*expression).hasMatch()) continue;
      // The expression is the schema's own, a constant by SQLite's rules.
      Statement evaluate = connection.prepare(QStringLiteral("SELECT ") + *expression + QStringLiteral(" AS v"));
      defaults.emplace(column, evaluate.step() ? evaluate.row().value(0) : SqlValue(SqlNull{}));
    }
    return defaults;
  });
}

SqlValue sqlValueOfJson(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::null:
    case OrderedJson::value_t::discarded:
      return SqlNull{};
    case OrderedJson::value_t::boolean:
      return qint64{value.get<bool>() ? 1 : 0};
    case OrderedJson::value_t::number_integer:
      return qint64{value.get<std::int64_t>()};
    case OrderedJson::value_t::number_unsigned: {
      const auto unsignedValue = value.get<std::uint64_t>();
      if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
        return static_cast<qint64>(unsignedValue);
      }
      return static_cast<double>(unsignedValue);
    }
    case OrderedJson::value_t::number_float:
      return value.get<double>();
    case OrderedJson::value_t::string:
      return QString::fromStdString(value.get_ref<const std::string&>());
    case OrderedJson::value_t::binary:
    case OrderedJson::value_t::array:
    case OrderedJson::value_t::object:
      break;
  }
  return QString::fromStdString(dumpJson(value, -1, JsonBadUtf8::Replace));
}

bool sameSqlValue(const SqlValue& a, const SqlValue& b) {
  const auto number = [](const SqlValue& v) -> std::optional<double> {
    if (const auto* i = std::get_if<qint64>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
  };
  if (a.index() != b.index()) {
    const std::optional<double> x = number(a);
    const std::optional<double> y = number(b);
    return x && y && *x == *y;
  }
  return a == b;
}

std::optional<qint64> asInt(const SqlValue& value) {
  if (const auto* i = std::get_if<qint64>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<qint64>(*d);
  }
  return std::nullopt;
}

std::optional<qint64> asInt(const OrderedJson& value) {
  if (value.is_number_float()) return asInt(SqlValue(value.get<double>()));
  return jsonInteger(value);
}

std::optional<QString> guarded(Connection& connection, const std::function<bool()>& body) {
  static const QRegularExpression constraint(
      QStringLiteral("((?:UNIQUE|NOT NULL|CHECK|FOREIGN KEY|PRIMARY KEY) constraint failed[^\\n)]*)"),
      QRegularExpression::CaseInsensitiveOption);
  runKept(connection, kSavepoint);
  try {
    if (body()) {
      runKept(connection, kRelease);
    } else {
      rollBack(connection);
    }
    return std::nullopt;
  } catch (const std::exception& error) {
    rollBack(connection);
    // SQLite's own message, without the code the error's text adds.
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    const QRegularExpressionMatch match =
        constraint.match(QString::fromStdString(database != nullptr ? database->sqliteMessage() : error.what()));
    if (!match.hasMatch()) throw;
    return match.captured(1).trimmed();
  } catch (...) {
    rollBack(connection);
    throw;
  }
}

}  // namespace pv
