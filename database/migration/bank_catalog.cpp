// The catalogue file:
//
//   catalogue := "[" entry ("," entry)* "]"     (an empty array is allowed)
//   entry     := {"id": text, "name": text, "country": text}
//
// Further members of an entry are ignored.
#include "database/migration/bank_catalog.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/json_text.h"
#include "core/uid.h"
#include "database/tables/banks_table.h"

namespace pv {
namespace {

BankCatalogError entryError(qsizetype index, const QString& reason) { return {index, reason}; }

}  // namespace

BankCatalogResult parseBankCatalog(const QByteArray& json) {
  const nlohmann::json document = parseJson(std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
  if (document.is_discarded()) return BankCatalogError{-1, QStringLiteral("not valid JSON")};
  if (!document.is_array()) return BankCatalogError{-1, QStringLiteral("not a JSON array")};

  std::vector<BankCatalogEntry> entries;
  entries.reserve(document.size());
  qsizetype index = 0;
  for (const nlohmann::json& item : document) {
    if (!item.is_object()) return entryError(index, QStringLiteral("not an object"));
    BankCatalogEntry entry;
    for (const auto& [key, target] : {std::pair{"id", &entry.id}, std::pair{"name", &entry.name},
                                      std::pair{"country", &entry.country}}) {
      const auto member = item.find(key);
      // Missing or null is the empty text; any other value its text form (12 reads "12").
      if (member == item.end() || member->is_null()) continue;
      *target = QString::fromStdString(member->is_string() ? member->get<std::string>()
                                                           : dumpJson(*member, -1, JsonBadUtf8::Replace));
    }
    entries.push_back(std::move(entry));
    ++index;
  }
  return entries;
}

BankCatalogResult loadBankCatalog(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return BankCatalogError{-1, QStringLiteral("cannot be read")};
  return parseBankCatalog(file.readAll());
}

bool seedsARow(const BankCatalogEntry& entry) {
  return !entry.id.isEmpty() && !entry.id.contains(QChar(u'\0'));
}

std::vector<BanksCompanion> bankSeedRows(std::span<const BankCatalogEntry> catalog) {
  // A seeded row's uid derives from its id: an entry without a usable id, or
  // repeating an earlier one, stays searchable but seeds nothing.
  std::vector<const BankCatalogEntry*> ordered;
  ordered.reserve(catalog.size());
  std::set<QString> ids;
  for (const BankCatalogEntry& entry : catalog) {
    if (seedsARow(entry) && ids.insert(entry.id).second) ordered.push_back(&entry);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const BankCatalogEntry* a, const BankCatalogEntry* b) {
    return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
  });
  if (std::ssize(ordered) > kBankSeedLimit) ordered.resize(kBankSeedLimit);

  const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
  std::vector<BanksCompanion> rows;
  rows.reserve(ordered.size());
  for (const BankCatalogEntry* entry : ordered) {
    rows.push_back(BanksCompanion::insert(entry->name, {.catalogId = std::optional<QString>(entry->id),
                                                        .country = entry->country,
                                                        .uid = std::optional<QString>(derivedUid(
                                                            QStringLiteral("bank:catalog"), {entry->id})),
                                                        .updatedAt = std::optional<QDateTime>(epoch)}));
  }
  return rows;
}

}  // namespace pv
