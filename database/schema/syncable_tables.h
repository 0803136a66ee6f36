// The tables whose rows travel through synchronisation, with their record
// types. Compiled-in constants; safe on any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pv {

struct SyncableTable {
  std::string_view recordType;  // "Account"
  std::string_view table;       // "accounts"
};

// The 26 syncable record types and their tables, in the order pushes and
// stamp repairs walk them.
[[nodiscard]] std::span<const SyncableTable> syncableRecordTypeToTable() noexcept;

// The table of a record type, or nothing for a type without one (the fixed
// records "DocumentUidKey" and "BaseCurrency" among them).
[[nodiscard]] std::optional<std::string_view> syncableTableOfRecordType(std::string_view recordType) noexcept;
// The record type of a syncable table, or nothing for any other table.
[[nodiscard]] std::optional<std::string_view> syncableTableToRecordType(std::string_view table) noexcept;
[[nodiscard]] bool isSyncableTable(std::string_view table) noexcept;

}  // namespace pv
