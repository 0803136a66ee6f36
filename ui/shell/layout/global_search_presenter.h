// How the shell opens the global search over the window. The search itself
// belongs to its own screen; until it is provided the shortcut opens nothing.
#pragma once

#include <functional>
#include <memory>

#include "ui/foundation/state/state_container.h"

class QWidget;

namespace pv {

class GlobalSearchPresenter {
 public:
  virtual ~GlobalSearchPresenter() = default;
  // Shows the search over `window`; `navigate` takes the section index of
  // a picked result, after the search has closed.
  virtual void present(QWidget* window, std::function<void(int section)> navigate) = 0;
};

// None until the global search provides itself.
extern const ComputedProvider<std::shared_ptr<GlobalSearchPresenter>> globalSearchPresenterProvider;

}  // namespace pv
