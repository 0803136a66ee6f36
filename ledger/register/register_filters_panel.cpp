#include "ledger/register/register_filters_panel.h"

#include <QString>

#include "app/preferences/document_preferences.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"

namespace pv {

namespace {

QString preferenceKey() { return QString::fromLatin1(kRegisterFiltersPanelOpenPreference); }

}  // namespace

QFuture<bool> RegisterFiltersPanelOpen::buildAsync(Ref& ref) {
  // Read, not watched: the preference does not follow the document.
  try {
    return QtFuture::makeReadyFuture(ref.read(platformPreferencesProvider)->boolean(preferenceKey()).value_or(false));
  } catch (...) {
    return QtFuture::makeReadyFuture(false);
  }
}

void RegisterFiltersPanelOpen::set(bool open) {
  settle(open);
  try {
    container().read(platformPreferencesProvider)->setBoolean(preferenceKey(), open);
  } catch (...) {
    // The panel keeps the state in memory for this run.
  }
}

const ControllerProvider<RegisterFiltersPanelOpen> registerFiltersPanelOpenProvider(
    QStringLiteral("registerFiltersPanelOpenProvider"), [] { return std::make_unique<RegisterFiltersPanelOpen>(); });

}  // namespace pv
