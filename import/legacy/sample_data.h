// The sample ledger: a legacy JSON export shipped as an asset, moved so that
// its latest transaction falls on today, written through the import service
// and topped up with a brokerage account, trades, prices, rates, payee
// defaults and reconciliations dated from today, all in one transaction of
// the open document.
#pragma once

#include <QDate>
#include <QFuture>

#include <memory>

#include "app/state/onboarding_services.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/import_service.h"

namespace pv {

class AppDatabase;
class CatalogSource;

// The plan with every transaction and bill moved by the whole days from its
// latest transaction to `today`; a moved plan keeps no rates, investments,
// trades, budget limits or bill formulas. Unchanged without a shift.
[[nodiscard]] ImportPlan redateToToday(const ImportPlan& plan, QDate today);

// Today is the local day, on the database's computer clock, of its clock's
// current moment. The template is the source's, else the bundled one; one
// the reader refuses throws here. A document with accounts gives the import
// service's refusal and is left alone; a failed write rolls everything back
// and fails the future.
[[nodiscard]] QFuture<ImportResult> loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> source);
[[nodiscard]] QFuture<ImportResult> loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> source, QDate today);

// The sample loader of the welcome screens over loadSampleData.
class ImportSampleLoader final : public SampleLoader {
 public:
  [[nodiscard]] QFuture<SampleLoadResult> loadSampleData(AppDatabase& db,
                                                         std::shared_ptr<CatalogSource> catalog) override;
};

}  // namespace pv
