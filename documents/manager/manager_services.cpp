#include "documents/manager/manager_services.h"

#include <QFuture>

namespace pv {

ImportStashProbe::~ImportStashProbe() = default;
DocumentRegistry::~DocumentRegistry() = default;
DocumentOpenSteps::~DocumentOpenSteps() = default;

bool DocumentOpenSteps::cleanBeforeDatesBackup(AppDatabase&, const OpenStepsHost&) { return true; }

QFuture<void> DocumentOpenSteps::runAuditNotice(const std::shared_ptr<AppDatabase>&, const OpenStepsHost&) {
  return QtFuture::makeReadyFuture();
}

}  // namespace pv
