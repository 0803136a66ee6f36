// What the welcome screens reach outside themselves: the sample document's
// loader and the import screen. Each is a state value, so that the
// application and tests can put their own in. Their futures may finish on
// any thread; the screens watch them.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class AppDatabase;
class CatalogSource;

struct SampleLoadResult {
  bool success = false;
  std::optional<QString> message{};
};

class SampleLoader {
 public:
  virtual ~SampleLoader();
  // Fills the empty document `db` with the sample document. A refusal, such
  // as a document that already has accounts, is a result that is not a
  // success; any other failure throws, or fails the future.
  [[nodiscard]] virtual QFuture<SampleLoadResult> loadSampleData(AppDatabase& db,
                                                                 std::shared_ptr<CatalogSource> catalog) = 0;
};

inline constexpr const char* kSampleDataUnavailable = "Sample data is not available in this build.";

// Stands in while the build carries no sample document: every load is
// refused with kSampleDataUnavailable.
class UnavailableSampleLoader final : public SampleLoader {
 public:
  [[nodiscard]] QFuture<SampleLoadResult> loadSampleData(AppDatabase& db,
                                                         std::shared_ptr<CatalogSource> catalog) override;
};

class ImportPageOpener {
 public:
  virtual ~ImportPageOpener();
  // Shows the import screen as a page over `over`; finishes when it closes.
  [[nodiscard]] virtual QFuture<void> openImportPage(QWidget* over) = 0;
};

// The default of graphs without the import screens (start-up installs
// them through importScreenOverrides()): nothing opens.
class NoImportPage final : public ImportPageOpener {
 public:
  [[nodiscard]] QFuture<void> openImportPage(QWidget* over) override;
};

extern const ComputedProvider<std::shared_ptr<SampleLoader>> sampleLoaderProvider;

// A sample load started on the open document; `db` is that document, to be
// held until the load ends. A load that could not start (no document open, a
// loader that throws) is a failed future.
struct StartedSampleLoad {
  std::shared_ptr<AppDatabase> db;
  QFuture<SampleLoadResult> loading;
};
[[nodiscard]] StartedSampleLoad startSampleLoad(StateContainer& container);
// The finished load's result; rethrows its failure, and a load that gave no
// result counts as one.
[[nodiscard]] SampleLoadResult sampleLoadResultOf(const QFuture<SampleLoadResult>& done);
extern const ComputedProvider<std::shared_ptr<ImportPageOpener>> importPageOpenerProvider;

}  // namespace pv
