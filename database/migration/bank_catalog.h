// The built-in bank catalogue and the rows seeded from it into an empty banks
// table. Pure, apart from loadBankCatalog reading its file.
#pragma once

#include <QByteArray>
#include <QString>

#include <span>
#include <variant>
#include <vector>

namespace pv {

struct BanksCompanion;

struct BankCatalogEntry {
  QString id;
  QString name;
  QString country;

  friend bool operator==(const BankCatalogEntry&, const BankCatalogEntry&) = default;
};

// Why a catalogue cannot be used; `entry` is the 0-based index, -1 for the whole file.
struct BankCatalogError {
  qsizetype entry = -1;
  QString reason;
};

using BankCatalogResult = std::variant<std::vector<BankCatalogEntry>, BankCatalogError>;

// The bundled asset, relative to the application's files.
inline constexpr char kBankCatalogAsset[] = "assets/catalog/banks.json";
// At most this many entries are seeded.
inline constexpr qsizetype kBankSeedLimit = 500;

// Parses the catalogue: a JSON array of objects. Of each object "id", "name"
// and "country" are read, a missing or null member as the empty text and any
// other value as its text form; other members are ignored. Entries in file
// order. Fails only for text that is not JSON, a top level that is not an
// array, or an element that is not an object.
[[nodiscard]] BankCatalogResult parseBankCatalog(const QByteArray& json);
// Reads and parses the file at `path`; an unreadable file is an error.
[[nodiscard]] BankCatalogResult loadBankCatalog(const QString& path);

// Whether the entry can seed a row: its id is not empty and holds no NUL.
[[nodiscard]] bool seedsARow(const BankCatalogEntry& entry);

// The rows that seed an empty banks table, leaving out entries that cannot
// seed a row and those repeating an earlier entry's id: the first kBankSeedLimit entries in
// case-insensitive name order, each with `catalog_id`, `name`, `country`, the
// uid derived from "bank:catalog" and the entry's id, and `updated_at` at the
// Unix epoch, so every device seeds identical rows.
[[nodiscard]] std::vector<BanksCompanion> bankSeedRows(std::span<const BankCatalogEntry> catalog);

}  // namespace pv
