#include "app/state/register_dialog_opener.h"

#include <memory>

namespace pv {

void RegisterDialogOpener::open(const RegisterDialogRequest& request) {
  std::vector<RegisterDialogRequest> requests = state();
  requests.push_back(request);
  setState(std::move(requests));
}

const ControllerProvider<RegisterDialogOpener> registerDialogOpenerProvider(
    QStringLiteral("registerDialogOpenerProvider"), [] { return std::make_unique<RegisterDialogOpener>(); });

}  // namespace pv
