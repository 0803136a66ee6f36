#include "ledger/register/register_clipboard.h"

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"

namespace pv {

std::optional<RegisterClip> RegisterClipboard::build(Ref& ref) {
  // Its ids are the open document's: another document starts without one.
  (void)ref.watch(databaseProvider);
  return std::nullopt;
}

const ControllerProvider<RegisterClipboard> registerClipboardProvider(
    QStringLiteral("registerClipboardProvider"), [] { return std::make_unique<RegisterClipboard>(); });

}  // namespace pv
