#include "documents/post_open/import_corrections.h"

namespace pv {

StashScrub::~StashScrub() = default;
SplitSignCorrection::~SplitSignCorrection() = default;
DataSourceCorrection::~DataSourceCorrection() = default;

QString resultName(StashScrubResult result) {
  switch (result) {
    case StashScrubResult::nothingToDo: return QStringLiteral("nothingToDo");
    case StashScrubResult::cleaned: return QStringLiteral("cleaned");
    case StashScrubResult::compactedOnly: return QStringLiteral("compactedOnly");
    case StashScrubResult::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

QString resultName(SplitCorrectionResult result) {
  switch (result) {
    case SplitCorrectionResult::closed: return QStringLiteral("closed");
    case SplitCorrectionResult::nothingToDo: return QStringLiteral("nothingToDo");
    case SplitCorrectionResult::notYet: return QStringLiteral("notYet");
    case SplitCorrectionResult::unreadable: return QStringLiteral("unreadable");
    case SplitCorrectionResult::noMatch: return QStringLiteral("noMatch");
    case SplitCorrectionResult::noBackup: return QStringLiteral("noBackup");
    case SplitCorrectionResult::corrected: return QStringLiteral("corrected");
    case SplitCorrectionResult::onlyListed: return QStringLiteral("onlyListed");
    case SplitCorrectionResult::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

QString resultName(DataSourceCorrectionResult result) {
  switch (result) {
    case DataSourceCorrectionResult::closed: return QStringLiteral("closed");
    case DataSourceCorrectionResult::nothingToDo: return QStringLiteral("nothingToDo");
    case DataSourceCorrectionResult::noBackup: return QStringLiteral("noBackup");
    case DataSourceCorrectionResult::corrected: return QStringLiteral("corrected");
    case DataSourceCorrectionResult::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

namespace {

template <class Interface, class Result>
class NothingToDo final : public Interface {
 public:
  QFuture<StepOutcome<Result>> run() override {
    return QtFuture::makeReadyFuture(StepOutcome<Result>{Result::nothingToDo, std::nullopt});
  }
};

}  // namespace

std::unique_ptr<StashScrub> defaultScrubFactory(AppDatabase&) {
  return std::make_unique<NothingToDo<StashScrub, StashScrubResult>>();
}

std::unique_ptr<SplitSignCorrection> defaultSplitCorrectionFactory(AppDatabase&, CorrectionBackup) {
  return std::make_unique<NothingToDo<SplitSignCorrection, SplitCorrectionResult>>();
}

std::unique_ptr<DataSourceCorrection> defaultDataSourceCorrectionFactory(AppDatabase&, CorrectionBackup) {
  return std::make_unique<NothingToDo<DataSourceCorrection, DataSourceCorrectionResult>>();
}

ImportCorrectionFactories defaultImportCorrectionFactories() {
  return ImportCorrectionFactories{defaultScrubFactory, defaultSplitCorrectionFactory,
                                   defaultDataSourceCorrectionFactory, [] { return std::vector<QString>(); }};
}

}  // namespace pv
