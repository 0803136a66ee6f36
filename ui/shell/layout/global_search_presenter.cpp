#include "ui/shell/layout/global_search_presenter.h"

#include "app/state/state_container.h"
#include "ui/shell/search/search_state.h"

namespace pv {

const ComputedProvider<std::shared_ptr<GlobalSearchPresenter>> globalSearchPresenterProvider(
    QStringLiteral("globalSearchPresenterProvider"),
    [](Ref& ref) { return makeGlobalSearchPresenter(ref.container()); });

}  // namespace pv
