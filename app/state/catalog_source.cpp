#include "app/state/catalog_source.h"

#include <QDir>

#include <algorithm>
#include <variant>

namespace pv {

CatalogSource::~CatalogSource() = default;

std::vector<BankCatalogEntry> BundledCatalogSource::searchBanks(const QString& query, int limit) {
  if (!banks_.has_value()) {
    // kBankCatalogAsset is "assets/…": the part below the assets folder.
    const QString relative = QString::fromLatin1(kBankCatalogAsset).section(u'/', 1);
    BankCatalogResult read = loadBankCatalog(QDir(assets_).filePath(relative));
    auto* entries = std::get_if<std::vector<BankCatalogEntry>>(&read);
    banks_ = entries != nullptr ? std::move(*entries) : std::vector<BankCatalogEntry>{};
  }
  const auto byName = [](const BankCatalogEntry& a, const BankCatalogEntry& b) { return a.name < b.name; };
  const QString wanted = query.trimmed().toLower();
  std::vector<BankCatalogEntry> found;
  if (wanted.isEmpty()) {
    found = *banks_;
    std::stable_sort(found.begin(), found.end(), byName);
  } else {
    std::vector<BankCatalogEntry> later;
    for (const BankCatalogEntry& bank : *banks_) {
      const QString name = bank.name.toLower();
      if (name.startsWith(wanted)) {
        found.push_back(bank);
      } else if (name.contains(wanted)) {
        later.push_back(bank);
      }
    }
    std::stable_sort(found.begin(), found.end(), byName);
    std::stable_sort(later.begin(), later.end(), byName);
    found.insert(found.end(), later.begin(), later.end());
  }
  if (limit >= 0 && found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
  return found;
}

}  // namespace pv
