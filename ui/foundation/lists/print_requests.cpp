#include "ui/foundation/lists/print_requests.h"

#include <QWidget>

#include "app/state/state_container.h"

namespace pv {

const SettableProvider<int> accountsPrintRequestProvider{QStringLiteral("accountsPrintRequestProvider"), 0};
const SettableProvider<int> schedulePrintRequestProvider{QStringLiteral("schedulePrintRequestProvider"), 0};
const SettableProvider<int> portfolioPrintRequestProvider{QStringLiteral("portfolioPrintRequestProvider"), 0};

void requestPrint(StateContainer& state, const SettableProvider<int>& counter) {
  state.set(counter, state.read(counter) + 1);
}

void printOnRequest(QWidget& screen, StateContainer& state, const SettableProvider<int>& counter,
                    std::function<void()> onPrint) {
  // observe() tells the current value first; that one is no request.
  auto told = std::make_shared<bool>(false);
  state.observe(&screen, counter, [&screen, told, onPrint = std::move(onPrint)](const int&) {
    if (!std::exchange(*told, true)) return;
    if (screen.isVisible() && onPrint) onPrint();
  });
}

}  // namespace pv
