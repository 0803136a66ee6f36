// How the shell opens the global search over the window.
#pragma once

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class GlobalSearchPresenter {
 public:
  virtual ~GlobalSearchPresenter() = default;
  // Shows the search over `window`; `navigate` takes the section index of
  // a picked result, after the search has closed.
  virtual void present(QWidget* window, std::function<void(int section)> navigate) = 0;
};

// The search dialog (ui/shell/search); tests put their own in its place.
extern const ComputedProvider<std::shared_ptr<GlobalSearchPresenter>> globalSearchPresenterProvider;

}  // namespace pv
