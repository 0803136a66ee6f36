#include "app/state/onboarding_services.h"

#include <exception>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "core/error.h"
#include "core/future_watch.h"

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

StartedSampleLoad startSampleLoad(StateContainer& container) {
  StartedSampleLoad started{container.read(documentManagerProvider).database, {}};
  try {
    if (!started.db) throw Error("no document is open");
    started.loading = container.read(sampleLoaderProvider)->loadSampleData(*started.db, container.read(catalogSourceProvider));
  } catch (...) {
    started.loading = QtFuture::makeExceptionalFuture<SampleLoadResult>(std::current_exception());
  }
  return started;
}

SampleLoadResult sampleLoadResultOf(const QFuture<SampleLoadResult>& done) {
  QFuture<SampleLoadResult> ended = done;
  rethrowIfFailed(ended);
  if (ended.resultCount() == 0) throw Error("the sample load gave no result");
  return ended.result();
}

}  // namespace pv
