#include "app/state/onboarding_services.h"

namespace pv {

SampleLoader::~SampleLoader() = default;

QFuture<SampleLoadResult> UnavailableSampleLoader::loadSampleData(AppDatabase&, std::shared_ptr<CatalogSource>) {
  return QtFuture::makeReadyFuture(SampleLoadResult{false, QString::fromLatin1(kSampleDataUnavailable)});
}

ImportPageOpener::~ImportPageOpener() = default;

QFuture<void> NoImportPage::openImportPage(QWidget*) { return QtFuture::makeReadyFuture(); }

const ComputedProvider<std::shared_ptr<SampleLoader>> sampleLoaderProvider(
    QStringLiteral("sampleLoader"),
    [](Ref&) -> std::shared_ptr<SampleLoader> { return std::make_shared<UnavailableSampleLoader>(); });

const ComputedProvider<std::shared_ptr<ImportPageOpener>> importPageOpenerProvider(
    QStringLiteral("importPageOpener"),
    [](Ref&) -> std::shared_ptr<ImportPageOpener> { return std::make_shared<NoImportPage>(); });

}  // namespace pv
