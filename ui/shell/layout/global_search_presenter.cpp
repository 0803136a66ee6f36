#include "ui/shell/layout/global_search_presenter.h"

namespace pv {

const ComputedProvider<std::shared_ptr<GlobalSearchPresenter>> globalSearchPresenterProvider(
    QStringLiteral("globalSearchPresenterProvider"), [](Ref&) { return std::shared_ptr<GlobalSearchPresenter>(); });

}  // namespace pv
