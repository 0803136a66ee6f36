#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "database/app_database_tables.h"
#include "database/column.h"
#include "database/result_row.h"
#include "database/statement.h"
#include "database/tests/test_database.h"

namespace pv {
namespace {

using testing::TestDatabase;

// What a column's "default" cell says: an SQL literal as SQLite reports it,
// or one of these markers.
constexpr const char* kNone = nullptr;
constexpr const char* kAutoKey = "<PRIMARY KEY AUTOINCREMENT>";
constexpr const char* kNewUid = "<client newUid>";
constexpr const char* kNow = "<client nowTimestamp>";

constexpr bool kNull = true;
constexpr bool kNotNull = false;

struct ColumnShape {
  const char* name;
  ColumnKind kind;
  bool nullable;
  const char* byDefault;
};

struct ForeignKey {
  const char* from;
  const char* table;
};

struct TableShape {
  const char* table;
  std::vector<ColumnShape> columns;
  std::vector<ForeignKey> foreignKeys;  // each to the parent's id
  std::vector<const char*> key = {};    // a declared key; empty for the auto-increment id
};

// Transcribed by hand from the table definitions of the document format, not
// from tables.def: a slip on either side fails here before it breaks sync.
const std::vector<TableShape>& expectedShapes() {
  using enum ColumnKind;
  static const std::vector<TableShape> shapes = {
      {"portfolios",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNull, kNewUid},
        {"name", text, kNotNull, kNone},
        {"comment", text, kNotNull, "''"},
        {"sort_order", integer, kNotNull, "0"},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"currencies",
       {{"id", integer, kNotNull, kAutoKey},
        {"code", text, kNotNull, kNone},
        {"name", text, kNotNull, kNone},
        {"symbol", text, kNotNull, "''"},
        {"decimal_places", integer, kNotNull, "2"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow}},
       {}},
      {"exchange_rates",
       {{"id", integer, kNotNull, kAutoKey},
        {"from_currency_id", integer, kNotNull, kNone},
        {"to_currency_id", integer, kNotNull, kNone},
        {"date", calendarDay, kNotNull, kNone},
        {"rate", decimal, kNotNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"from_currency_id", "currencies"}, {"to_currency_id", "currencies"}}},
      {"banks",
       {{"id", integer, kNotNull, kAutoKey},
        {"catalog_id", text, kNull, kNone},
        {"name", text, kNotNull, kNone},
        {"country", text, kNotNull, "''"},
        {"address", text, kNotNull, "''"},
        {"phone", text, kNotNull, "''"},
        {"website", text, kNotNull, "''"},
        {"comment", text, kNull, kNone},
        {"bank_number", text, kNull, kNone},
        {"swift_code", text, kNull, kNone},
        {"transfer_code", text, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"account_groups",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNotNull, "1"},
        {"name", text, kNotNull, kNone},
        {"sort_order", integer, kNotNull, "0"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"portfolio_id", "portfolios"}}},
      {"accounts",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNotNull, "1"},
        {"name", text, kNotNull, kNone},
        {"group_id", integer, kNull, kNone},
        {"currency_id", integer, kNull, kNone},
        {"bank_id", integer, kNull, kNone},
        {"initial_balance", decimal, kNotNull, "'0'"},
        {"number", text, kNotNull, "''"},
        {"is_closed", boolean, kNotNull, "0"},
        {"comment", text, kNotNull, "''"},
        {"balance_limit", decimal, kNotNull, "'0'"},
        {"apr", decimal, kNotNull, "'0'"},
        {"sort_order", integer, kNotNull, "0"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone},
        {"login_url", text, kNull, kNone},
        {"account_type", integer, kNull, kNone}},
       {{"portfolio_id", "portfolios"},
        {"group_id", "account_groups"},
        {"currency_id", "currencies"},
        {"bank_id", "banks"}}},
      {"categories",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNull, kNone},
        {"name", text, kNotNull, kNone},
        {"budget_limit", decimal, kNotNull, "'0'"},
        {"budget_period", integer, kNull, kNone},
        {"notes", text, kNull, kNone},
        {"code", text, kNull, kNone},
        {"vat", decimal, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"portfolio_id", "portfolios"}}},
      {"payees",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNull, kNone},
        {"name", text, kNotNull, kNone},
        {"is_active", boolean, kNotNull, "1"},
        {"comment", text, kNotNull, "''"},
        {"default_category_id", integer, kNull, kNone},
        {"street", text, kNull, kNone},
        {"city", text, kNull, kNone},
        {"state", text, kNull, kNone},
        {"zip", text, kNull, kNone},
        {"country", text, kNull, kNone},
        {"home_phone", text, kNull, kNone},
        {"work_phone", text, kNull, kNone},
        {"mobile_phone", text, kNull, kNone},
        {"email", text, kNull, kNone},
        {"website", text, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"portfolio_id", "portfolios"}, {"default_category_id", "categories"}}},
      {"transactions",
       {{"id", integer, kNotNull, kAutoKey},
        {"account_id", integer, kNotNull, kNone},
        {"date", calendarDay, kNotNull, kNone},
        {"type", integer, kNotNull, kNone},
        {"state", integer, kNotNull, "0"},
        {"payee_id", integer, kNull, kNone},
        {"category_id", integer, kNull, kNone},
        {"amount", decimal, kNotNull, kNone},
        {"number", text, kNotNull, "''"},
        {"comment", text, kNotNull, "''"},
        {"transfer_number", text, kNull, kNone},
        {"transfer_account_id", integer, kNull, kNone},
        {"transfer_amount", decimal, kNull, kNone},
        {"transfer_state", integer, kNull, kNone},
        {"capture_uid", text, kNull, kNone},
        {"plaid_transaction_id", text, kNull, kNone},
        {"fitid", text, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"account_id", "accounts"},
        {"payee_id", "payees"},
        {"category_id", "categories"},
        {"transfer_account_id", "accounts"}}},
      {"transaction_splits",
       {{"id", integer, kNotNull, kAutoKey},
        {"transaction_id", integer, kNotNull, kNone},
        {"category_id", integer, kNull, kNone},
        {"transfer_account_id", integer, kNull, kNone},
        {"amount", decimal, kNotNull, kNone},
        {"comment", text, kNotNull, "''"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow}},
       {{"transaction_id", "transactions"}, {"category_id", "categories"}, {"transfer_account_id", "accounts"}}},
      {"transaction_attachments",
       {{"id", integer, kNotNull, kAutoKey},
        {"transaction_id", integer, kNull, kNone},
        {"file_name", text, kNotNull, kNone},
        {"stored_path", text, kNotNull, kNone},
        {"mime_type", text, kNotNull, "''"},
        {"added_at", dateTime, kNull, kNow},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone},
        {"blob_id", text, kNull, kNone},
        {"blob_content_length", integer, kNull, kNone},
        {"blob_content_type", text, kNull, kNone},
        {"blob_wrap_v", integer, kNull, kNone},
        {"blob_wrap_nonce", text, kNull, kNone},
        {"blob_wrapped_key", text, kNull, kNone},
        {"blob_base_nonce", text, kNull, kNone},
        {"capture_merchant", text, kNull, kNone},
        {"capture_amount", decimal, kNull, kNone},
        {"capture_date", calendarDay, kNull, kNone},
        {"capture_currency", text, kNull, kNone}},
       {{"transaction_id", "transactions"}}},
      {"tags",
       {{"id", integer, kNotNull, kAutoKey},
        {"name", text, kNotNull, kNone},
        {"color", integer, kNotNull, "4287137928"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"transaction_tags",
       {{"id", integer, kNotNull, kAutoKey},
        {"transaction_id", integer, kNotNull, kNone},
        {"tag_id", integer, kNotNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow}},
       {{"transaction_id", "transactions"}, {"tag_id", "tags"}}},
      {"reconciliations",
       {{"id", integer, kNotNull, kAutoKey},
        {"account_id", integer, kNotNull, kNone},
        {"date", calendarDay, kNotNull, kNone},
        {"ending_balance", decimal, kNotNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"account_id", "accounts"}}},
      {"scheduled_transactions",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNotNull, "1"},
        {"account_id", integer, kNotNull, kNone},
        {"type", integer, kNotNull, kNone},
        {"amount", decimal, kNotNull, kNone},
        {"payee_id", integer, kNull, kNone},
        {"category_id", integer, kNull, kNone},
        {"transfer_account_id", integer, kNull, kNone},
        {"transfer_amount", decimal, kNull, kNone},
        {"comment", text, kNotNull, "''"},
        {"number", text, kNotNull, "''"},
        {"frequency_code", integer, kNotNull, kNone},
        {"anchor_date", calendarDay, kNotNull, kNone},
        {"next_date", calendarDay, kNotNull, kNone},
        {"end_date", calendarDay, kNull, kNone},
        {"remaining_payments", integer, kNull, kNone},
        {"automatic", boolean, kNotNull, "0"},
        {"reminder_lead_days", integer, kNotNull, "0"},
        {"last_posted_date", calendarDay, kNull, kNone},
        {"children", text, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone},
        {"amount_expression", text, kNull, kNone},
        {"transfer_amount_expression", text, kNull, kNone}},
       {{"portfolio_id", "portfolios"},
        {"account_id", "accounts"},
        {"payee_id", "payees"},
        {"category_id", "categories"},
        {"transfer_account_id", "accounts"}}},
      {"investments",
       {{"id", integer, kNotNull, kAutoKey},
        {"symbol", text, kNotNull, kNone},
        {"name", text, kNotNull, "''"},
        {"type", integer, kNotNull, "0"},
        {"currency_id", integer, kNull, kNone},
        {"comment", text, kNotNull, "''"},
        {"quote_provider", text, kNotNull, "''"},
        {"divide_by100", boolean, kNotNull, "0"},
        {"auto_download", boolean, kNotNull, "1"},
        {"exchange", text, kNotNull, "''"},
        {"link_site", text, kNotNull, "''"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"currency_id", "currencies"}}},
      {"investment_prices",
       {{"id", integer, kNotNull, kAutoKey},
        {"investment_id", integer, kNotNull, kNone},
        {"date", calendarDay, kNotNull, kNone},
        {"price", decimal, kNotNull, kNone},
        {"change", decimal, kNotNull, "'0'"},
        {"open", decimal, kNotNull, "'0'"},
        {"volume", decimal, kNotNull, "'0'"},
        {"pe", decimal, kNotNull, "'0'"},
        {"eps", decimal, kNotNull, "'0'"},
        {"div_yield", decimal, kNotNull, "'0'"},
        {"week52_low", decimal, kNotNull, "'0'"},
        {"week52_high", decimal, kNotNull, "'0'"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"investment_id", "investments"}}},
      {"investment_transactions",
       {{"id", integer, kNotNull, kAutoKey},
        {"investment_id", integer, kNotNull, kNone},
        {"account_id", integer, kNotNull, kNone},
        {"date", calendarDay, kNotNull, kNone},
        {"type", integer, kNotNull, kNone},
        {"count", decimal, kNotNull, "'0'"},
        {"price", decimal, kNotNull, "'0'"},
        {"commission", decimal, kNotNull, "'0'"},
        {"dividend", decimal, kNotNull, "'0'"},
        {"comment", text, kNotNull, "''"},
        {"linked_transaction_id", integer, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"investment_id", "investments"}, {"account_id", "accounts"}, {"linked_transaction_id", "transactions"}}},
      {"settings",
       {{"key", text, kNotNull, kNone},
        {"value", text, kNotNull, kNone}},
       {},
       {"key"}},
      {"category_learning_rules",
       {{"id", integer, kNotNull, kAutoKey},
        {"payee_id", integer, kNull, kNone},
        {"normalized_description", text, kNull, kNone},
        {"category_id", integer, kNotNull, kNone},
        {"hit_count", integer, kNotNull, "1"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"payee_id", "payees"}, {"category_id", "categories"}}},
      {"split_records",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNotNull, kNone},
        {"kind", text, kNotNull, kNone},
        {"payload_json", text, kNotNull, kNone},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"vehicles",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNull, kNewUid},
        {"name", text, kNotNull, kNone},
        {"plate", text, kNotNull, "''"},
        {"odometer_start", decimal, kNull, kNone},
        {"active", boolean, kNotNull, "1"},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone},
        {"is_default", boolean, kNotNull, "0"}},
       {}},
      {"mileage_rates",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNull, kNewUid},
        {"jurisdiction", text, kNotNull, kNone},
        {"year", integer, kNotNull, kNone},
        {"category", text, kNotNull, "'business'"},
        {"rate_per_unit", decimal, kNotNull, kNone},
        {"unit", integer, kNotNull, "0"},
        {"effective_from", calendarDay, kNotNull, kNone},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"trips",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNotNull, kNone},
        {"vehicle_id", integer, kNull, kNone},
        {"start_time", dateTime, kNotNull, kNone},
        {"end_time", dateTime, kNotNull, kNone},
        {"distance_meters", decimal, kNotNull, kNone},
        {"auto_detected", boolean, kNotNull, "0"},
        {"classification", integer, kNotNull, "0"},
        {"confidence", real, kNotNull, "1.0"},
        {"point_count", integer, kNotNull, "0"},
        {"start_lat", real, kNull, kNone},
        {"start_lng", real, kNull, kNone},
        {"end_lat", real, kNull, kNone},
        {"end_lng", real, kNull, kNone},
        {"purpose", text, kNotNull, "''"},
        {"note", text, kNotNull, "''"},
        {"route_polyline", text, kNull, kNone},
        {"odometer_start", decimal, kNull, kNone},
        {"odometer_end", decimal, kNull, kNone},
        {"rate_id", integer, kNull, kNone},
        {"linked_transaction_id", integer, kNull, kNone},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone},
        {"vehicle_auto_assigned", boolean, kNotNull, "0"}},
       {{"vehicle_id", "vehicles"}, {"rate_id", "mileage_rates"}, {"linked_transaction_id", "transactions"}}},
      {"classification_rules",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNull, kNewUid},
        {"kind", integer, kNotNull, kNone},
        {"point_a_lat", real, kNull, kNone},
        {"point_a_lng", real, kNull, kNone},
        {"point_b_lat", real, kNull, kNone},
        {"point_b_lng", real, kNull, kNone},
        {"radius_meters", real, kNotNull, "150.0"},
        {"classification", integer, kNotNull, kNone},
        {"label", text, kNotNull, "''"},
        {"active", boolean, kNotNull, "1"},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"segments",
       {{"uid", text, kNotNull, kNone},
        {"start_time_ms", integer, kNotNull, kNone},
        {"end_time_ms", integer, kNotNull, kNone},
        {"trigger_source", text, kNotNull, kNone},
        {"end_reason", text, kNotNull, kNone},
        {"driving_confidence", real, kNotNull, kNone},
        {"points_json", text, kNotNull, kNone},
        {"motion_stats_json", text, kNotNull, kNone},
        {"platform_meta_json", text, kNotNull, kNone},
        {"recovered_origin_json", text, kNull, kNone},
        {"recovered_origin_source", text, kNull, kNone},
        {"received_at", dateTime, kNotNull, kNow}},
       {},
       {"uid"}},
      {"pending_changes",
       {{"record_uid", text, kNotNull, kNone},
        {"record_type", text, kNotNull, kNone},
        {"updated_at", dateTime, kNotNull, kNone},
        {"deleted_at", boolean, kNotNull, "0"}},
       {},
       {"record_uid"}},
      {"balance_checkpoints",
       {{"id", integer, kNotNull, kAutoKey},
        {"uid", text, kNotNull, kNone},
        {"account_id", integer, kNotNull, kNone},
        {"as_of_date", calendarDay, kNotNull, kNone},
        {"opening_balance", decimal, kNotNull, kNone},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"account_id", "accounts"}}},
      {"budget_limit_history",
       {{"id", integer, kNotNull, kAutoKey},
        {"category_id", integer, kNotNull, kNone},
        {"month", calendarDay, kNotNull, kNone},
        {"limit", decimal, kNotNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"category_id", "categories"}}},
      {"goals",
       {{"id", integer, kNotNull, kAutoKey},
        {"portfolio_id", integer, kNotNull, "1"},
        {"name", text, kNotNull, kNone},
        {"type", integer, kNotNull, kNone},
        {"linked_account_id", integer, kNotNull, kNone},
        {"target_amount", decimal, kNotNull, kNone},
        {"target_date", calendarDay, kNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {{"portfolio_id", "portfolios"}, {"linked_account_id", "accounts"}}},
      {"bank_feed_links",
       {{"id", integer, kNotNull, kAutoKey},
        {"plaid_item_id", text, kNotNull, kNone},
        {"plaid_account_id", text, kNotNull, kNone},
        {"account_uid", text, kNotNull, kNone},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"document_protections",
       {{"id", integer, kNotNull, kAutoKey},
        {"device_id", text, kNotNull, kNone},
        {"protected", boolean, kNotNull, "1"},
        {"uid", text, kNull, kNewUid},
        {"updated_at", dateTime, kNull, kNow},
        {"deleted_at", dateTime, kNull, kNone}},
       {}},
      {"sync_pending_apply",
       {{"record_uid", text, kNotNull, kNone},
        {"record_type", text, kNotNull, kNone},
        {"stamp_millis", integer, kNotNull, kNone},
        {"row_json", text, kNotNull, kNone},
        {"reason", text, kNotNull, kNone},
        {"detail", text, kNull, kNone},
        {"attempts", integer, kNotNull, "0"},
        {"parked_at_secs", integer, kNotNull, kNone}},
       {},
       {"record_uid"}},
      {"sync_pending_relink",
       {{"child_table", text, kNotNull, kNone},
        {"child_uid", text, kNotNull, kNone},
        {"fk_column", text, kNotNull, kNone},
        {"parent_uid", text, kNotNull, kNone}},
       {},
       {"child_uid", "fk_column"}},
  };
  return shapes;
}

// The SQL type that stores each kind.
const char* sqlTypeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::text:
    case ColumnKind::decimal:
      return "TEXT";
    case ColumnKind::real:
      return "REAL";
    case ColumnKind::blob:
      return "BLOB";
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
    case ColumnKind::calendarDay:
      break;
  }
  return "INTEGER";
}

const char* kindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::integer: return "integer";
    case ColumnKind::text: return "text";
    case ColumnKind::boolean: return "boolean";
    case ColumnKind::dateTime: return "date-time";
    case ColumnKind::decimal: return "decimal";
    case ColumnKind::calendarDay: return "calendar day";
    case ColumnKind::real: return "real";
    case ColumnKind::blob: return "blob";
  }
  return "?";
}

const char* clientDefaultName(ClientDefault clientDefault) {
  switch (clientDefault) {
    case ClientDefault::newUid: return kNewUid;
    case ClientDefault::nowTimestamp: return kNow;
    case ClientDefault::none: break;
  }
  return "";
}

// One line per column, the same for the expectation and the document:
// name, type, nullability, SQL default, key position, AUTOINCREMENT, boolean
// CHECK, then the kind and client default the program uses.
struct ColumnForm {
  std::string name;
  std::string sqlType;
  bool nullable = false;
  std::string sqlDefault;  // empty for none
  qint64 keyPosition = 0;
  bool autoIncrement = false;
  bool booleanCheck = false;
  ColumnKind kind = ColumnKind::integer;
  std::string clientDefault;

  [[nodiscard]] std::string text() const {
    std::string line = name + " " + sqlType + (nullable ? " NULL" : " NOT NULL");
    if (!sqlDefault.empty()) line += " DEFAULT " + sqlDefault;
    if (keyPosition > 0) line += " key#" + std::to_string(keyPosition);
    if (autoIncrement) line += " AUTOINCREMENT";
    if (booleanCheck) line += " CHECK(0,1)";
    line += std::string(" | ") + kindName(kind);
    if (!clientDefault.empty()) line += " " + clientDefault;
    return line;
  }
};

ColumnForm expectedForm(const TableShape& shape, const ColumnShape& column) {
  const bool autoKey = column.byDefault == kAutoKey;
  const bool client = column.byDefault == kNewUid || column.byDefault == kNow;
  const auto keyAt = std::find_if(shape.key.begin(), shape.key.end(),
                                  [&](const char* name) { return std::string(name) == column.name; });
  ColumnForm form;
  form.name = column.name;
  form.sqlType = sqlTypeOf(column.kind);
  form.nullable = column.nullable;
  form.sqlDefault = (column.byDefault == kNone || autoKey || client) ? "" : column.byDefault;
  form.keyPosition = autoKey ? 1 : keyAt == shape.key.end() ? 0 : keyAt - shape.key.begin() + 1;
  form.autoIncrement = autoKey;
  form.booleanCheck = column.kind == ColumnKind::boolean;
  form.kind = column.kind;
  form.clientDefault = client ? column.byDefault : "";
  return form;
}

class DocumentTables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TableBase* table : tables.allSchemaEntities()) connection.execute(table->createStatement());
  }

  // The columns of `table` as the document reports them, with the kind and
  // client default of the table object's column at the same place.
  [[nodiscard]] std::vector<ColumnForm> documentForms(const TableBase& table) {
    Statement created = connection.prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(table.sqlName()));
    const QString sql = created.step() ? created.row().text(0) : QString();

    std::vector<ColumnForm> forms;
    Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.sqlName()));
    while (info.step()) {
      const ResultRow row = info.row();
      const QString name = row.text(1);
      ColumnForm form;
      form.name = name.toStdString();
      form.sqlType = row.text(2).toStdString();
      form.nullable = row.integer(3) == 0;
      form.sqlDefault = row.isNull(4) ? "" : row.text(4).toStdString();
      form.keyPosition = row.integer(5);
      form.autoIncrement = sql.contains(QStringLiteral("\"%1\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT").arg(name));
      form.booleanCheck = sql.contains(QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name));
      const std::size_t index = forms.size();
      if (index < table.columns().size()) {
        form.kind = table.columns()[index].kind;
        form.clientDefault = clientDefaultName(table.columns()[index].clientDefault);
      }
      forms.push_back(form);
    }
    return forms;
  }

  [[nodiscard]] std::vector<std::string> documentForeignKeys(const TableBase& table) {
    Statement keys = connection.prepare(QStringLiteral("PRAGMA foreign_key_list(\"%1\")").arg(table.sqlName()));
    std::vector<std::string> found;
    while (keys.step()) {
      const ResultRow row = keys.row();
      found.push_back((row.text(3) + " -> " + row.text(2) + "(" + row.text(4) + ")").toStdString());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TestDatabase database;
  Connection connection = testing::memoryConnection();
  AppDatabaseTables tables{database};
};

// Every table of a new document, column by column as SQLite reports it, and
// the kind and client default that the program reads and writes it with.
TEST_F(DocumentTables, ColumnsAndForeignKeysAreTheDocumentForm) {
  std::map<std::string, const TableBase*> byName;
  for (const TableBase* table : tables.allSchemaEntities()) byName[table->sqlName().toStdString()] = table;
  for (const auto& [name, table] : byName) {
    const auto shape = std::find_if(expectedShapes().begin(), expectedShapes().end(),
                                    [&tableName = name](const TableShape& each) { return each.table == tableName; });
    if (shape == expectedShapes().end()) ADD_FAILURE() << "no expected shape for " << name;
  }

  for (const TableShape& shape : expectedShapes()) {
    SCOPED_TRACE(shape.table);
    const auto found = byName.find(shape.table);
    ASSERT_NE(found, byName.end()) << "no table " << shape.table;
    const TableBase& table = *found->second;

    const std::vector<ColumnForm> actual = documentForms(table);
    for (std::size_t index = 0; index < std::max(actual.size(), shape.columns.size()); ++index) {
      const std::string want = index < shape.columns.size() ? expectedForm(shape, shape.columns[index]).text() : "";
      const std::string have = index < actual.size() ? actual[index].text() : "";
      EXPECT_EQ(have, want) << "column " << index + 1;
    }

    std::vector<std::string> expectedKeys;
    for (const ForeignKey& key : shape.foreignKeys) {
      expectedKeys.push_back(std::string(key.from) + " -> " + key.table + "(id)");
    }
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(documentForeignKeys(table), expectedKeys);
  }
}

}  // namespace
}  // namespace pv
