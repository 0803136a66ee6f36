#include "ui/calculators/form/calculators_state.h"

#include "app/preferences/preference_file.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "documents/documents_state.h"
#include "ui/calculators/form/calculators_store.h"

namespace pv {

const ComputedProvider<std::shared_ptr<CalculatorsStore>> calculatorsStoreProvider(
    QStringLiteral("calculatorsStoreProvider"), [](Ref& ref) {
      return std::make_shared<CalculatorsStore>(ref.watch(applicationSupportDirectoryProvider),
                                                ref.watch(atomicFileWriterProvider));
    });

const ComputedProvider<std::shared_ptr<Clock>> calculatorsClockProvider(
    QStringLiteral("calculatorsClockProvider"),
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

}  // namespace pv
