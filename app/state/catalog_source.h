// The catalogues bundled with the application: the bank catalogue that the
// bank pickers search. Read from the application's assets folder once, on
// first use.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "database/migration/bank_catalog.h"

namespace pv {

class CatalogSource {
 public:
  virtual ~CatalogSource();
  // At most `limit` banks: for a query (trimmed, any case) those whose name
  // starts with it, then those that contain it elsewhere, each by name; for
  // an empty query every bank by name.
  [[nodiscard]] virtual std::vector<BankCatalogEntry> searchBanks(const QString& query, int limit) = 0;
};

class BundledCatalogSource final : public CatalogSource {
 public:
  // `assets`: the folder holding catalog/banks.json.
  explicit BundledCatalogSource(QString assets) : assets_(std::move(assets)) {}
  // A catalogue that cannot be read or parsed gives no banks.
  [[nodiscard]] std::vector<BankCatalogEntry> searchBanks(const QString& query, int limit) override;

 private:
  QString assets_;
  std::optional<std::vector<BankCatalogEntry>> banks_;
};

}  // namespace pv
