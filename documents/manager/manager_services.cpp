#include "documents/manager/manager_services.h"

namespace pv {

ImportStashProbe::~ImportStashProbe() = default;
DocumentRegistry::~DocumentRegistry() = default;
DocumentOpenSteps::~DocumentOpenSteps() = default;

}  // namespace pv
