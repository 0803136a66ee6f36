// The catalogues bundled with the application: the bank catalogue that the
// bank pickers search and the banks page seeds an empty document from, and
// the sample document template. Read from the application's assets folder;
// only the catalogue's text is kept between searches. UI thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "core/error.h"
#include "database/migration/bank_catalog.h"

namespace pv {

// The catalogue could not be read: a missing asset, text that is not JSON, a
// top level that is not an array or an element that is not an object.
class CatalogUnavailable : public Error {
 public:
  using Error::Error;
};

// At most `limit` banks for the text (trimmed, lower-cased): every bank by
// name ignoring case when it is empty, else the banks whose lower-cased name
// starts with it, then those containing it elsewhere, each group by name
// ignoring case. Only names are searched. Pure.
[[nodiscard]] std::vector<BankCatalogEntry> filterBanks(std::span<const BankCatalogEntry> banks, const QString& text,
                                                        int limit);

class CatalogSource {
 public:
  virtual ~CatalogSource();
  // filterBanks over the catalogue; CatalogUnavailable when it cannot be read.
  [[nodiscard]] virtual std::vector<BankCatalogEntry> searchBanks(const QString& query, int limit) = 0;
  // The sample document template as JSON text; none when the source has none.
  [[nodiscard]] virtual std::optional<QString> sampleTemplateJson();
};

class BundledCatalogSource final : public CatalogSource {
 public:
  // `assets`: the folder holding catalog/banks.json and sample/sample.json.
  explicit BundledCatalogSource(QString assets) : assets_(std::move(assets)) {}
  // The catalogue is parsed afresh on every search.
  [[nodiscard]] std::vector<BankCatalogEntry> searchBanks(const QString& query, int limit) override;
  [[nodiscard]] std::optional<QString> sampleTemplateJson() override;

 private:
  QString assets_;
  std::optional<QByteArray> catalogueText_;  // kept once read
};

}  // namespace pv
