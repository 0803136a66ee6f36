#include "app/state/catalog_source.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <variant>

namespace pv {
namespace {

// The names compared after lower-casing, by code units.
bool byName(const BankCatalogEntry& a, const BankCatalogEntry& b) { return a.name.toLower() < b.name.toLower(); }

std::optional<QByteArray> readAsset(const QString& assets, const QString& relative) {
  QFile file(QDir(assets).filePath(relative));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

std::vector<BankCatalogEntry> filterBanks(std::span<const BankCatalogEntry> banks, const QString& text, int limit) {
  const QString wanted = text.trimmed().toLower();
  std::vector<BankCatalogEntry> found;
  if (wanted.isEmpty()) {
    found.assign(banks.begin(), banks.end());
    std::stable_sort(found.begin(), found.end(), byName);
  } else {
    std::vector<BankCatalogEntry> later;
    for (const BankCatalogEntry& bank : banks) {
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
  found.resize(std::min(found.size(), static_cast<std::size_t>(std::max(limit, 0))));
  return found;
}

CatalogSource::~CatalogSource() = default;

std::optional<QString> CatalogSource::sampleTemplateJson() { return std::nullopt; }

std::vector<BankCatalogEntry> BundledCatalogSource::searchBanks(const QString& query, int limit) {
  if (!catalogueText_) {
    // kBankCatalogAsset is "assets/…": the part below the assets folder.
    catalogueText_ = readAsset(assets_, QString::fromLatin1(kBankCatalogAsset).section(u'/', 1));
    if (!catalogueText_) throw CatalogUnavailable("the bank catalogue cannot be read");
  }
  BankCatalogResult read = parseBankCatalog(*catalogueText_);
  if (const auto* error = std::get_if<BankCatalogError>(&read)) {
    throw CatalogUnavailable("the bank catalogue is " + error->reason.toStdString());
  }
  return filterBanks(std::get<std::vector<BankCatalogEntry>>(read), query, limit);
}

std::optional<QString> BundledCatalogSource::sampleTemplateJson() {
  const std::optional<QByteArray> text = readAsset(assets_, QStringLiteral("sample/sample.json"));
  if (!text) return std::nullopt;
  return QString::fromUtf8(*text);
}

}  // namespace pv
