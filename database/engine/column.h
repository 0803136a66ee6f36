// Column and table descriptions: compiled-in constants emitted by the table
// generator from the table description file. Immutable; shared freely.
#pragma once

#include <span>
#include <string_view>

namespace pv {

// The value kinds of a column. Each has one SQL type and one stored form
// (see converters.h): booleans are 0/1, moments whole Unix seconds,
// decimals their plain text, calendar days the seconds of 10:00 UTC.
enum class ColumnKind { integer, text, boolean, dateTime, decimal, calendarDay, real, blob };

// A value the program computes when an insert leaves the column out.
enum class ClientDefault { none, newUid, nowTimestamp };

struct Column {
  std::string_view sqlName;    // snake_case name in the database
  std::string_view fieldName;  // lowerCamelCase name in records, JSON, texts and messages
  ColumnKind kind = ColumnKind::integer;
  bool nullable = false;
  // Not nullable, and no SQL default, no client default, not the key.
  bool requiredOnInsert = false;
  bool autoIncrement = false;
  std::string_view sqlDefault;  // an SQL literal ('' for the empty text); empty for none
  ClientDefault clientDefault = ClientDefault::none;
  std::string_view constraint;  // appended to the column definition; empty for none
  // The REFERENCES target (also in `constraint`); empty for none.
  std::string_view referencedTable;
  std::string_view referencedColumn;
  int minLength = -1;           // text length rule in UTF-16 units; -1 for none
  int maxLength = -1;

  // Decimals and calendar days pass through a converter; the integrity check
  // leaves such columns to the database.
  [[nodiscard]] constexpr bool hasConverter() const noexcept {
    return kind == ColumnKind::decimal || kind == ColumnKind::calendarDay;
  }
};

struct TableSpec {
  std::string_view sqlName;
  std::string_view recordName;     // "Portfolio"
  std::string_view companionName;  // "PortfoliosCompanion"; empty when the table has none
  std::span<const Column> columns;
  std::span<const int> primaryKey;  // indices into columns
  // The companion ends with a `rowid` slot: tables whose key is not an
  // auto-increment column.
  bool hasRowidSlot = false;

  // The column's index, or -1.
  [[nodiscard]] int indexOf(std::string_view sqlName) const noexcept;
};

// INTEGER, TEXT, REAL or BLOB.
[[nodiscard]] std::string_view sqlType(ColumnKind kind) noexcept;

}  // namespace pv
