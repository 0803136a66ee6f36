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

// Parses the catalogue: a JSON array of objects whose "id", "name" and
// "country" are texts; the id and name must not be empty, an id must not hold
// a NUL and ids must be unique (each gives a derived uid). Entries in file order.
[[nodiscard]] BankCatalogResult parseBankCatalog(const QByteArray& json);
// Reads and parses the file at `path`; an unreadable file is an error.
[[nodiscard]] BankCatalogResult loadBankCatalog(const QString& path);

// The rows that seed an empty banks table: the first kBankSeedLimit entries in
// case-insensitive name order, each with `catalog_id`, `name`, `country`, the
// uid derived from "bank:catalog" and the entry's id, and `updated_at` at the
// Unix epoch, so every device seeds identical rows.
[[nodiscard]] std::vector<BanksCompanion> bankSeedRows(std::span<const BankCatalogEntry> catalog);

}  // namespace pv
