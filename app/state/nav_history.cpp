#include "app/state/nav_history.h"

#include "app/state/shell_values.h"
#include "app/state/state_container.h"

namespace pv {

NavHistory NavHistoryController::build(Ref& ref) {
  ref.listen(selectedSectionProvider, [this](const int* previous, const int& next) {
    if (programmatic_) {
      programmatic_ = false;
      return;
    }
    if (previous == nullptr || *previous == next) return;
    NavHistory history = state();
    history.back.push_back(*previous);
    history.forward.clear();
    setState(std::move(history));
  });
  return {};
}

void NavHistoryController::back() { step(&NavHistory::back, &NavHistory::forward); }

void NavHistoryController::forward() { step(&NavHistory::forward, &NavHistory::back); }

void NavHistoryController::step(std::vector<int> NavHistory::*from, std::vector<int> NavHistory::*to) {
  if ((state().*from).empty()) return;
  NavHistory history = state();
  const int target = (history.*from).back();
  (history.*from).pop_back();
  (history.*to).push_back(container().read(selectedSectionProvider));
  setState(std::move(history));
  select(target);
}

void NavHistoryController::onDestinationsChanged(const std::function<int(int)>& mapping, int newSelection) {
  const auto mapped = [&](const std::vector<int>& sections) {
    std::vector<int> out;
    for (const int section : sections) {
      if (const int to = mapping(section); to >= 0) out.push_back(to);
    }
    return out;
  };
  setState(NavHistory{mapped(state().back), mapped(state().forward)});
  if (newSelection != container().read(selectedSectionProvider)) select(newSelection);
}

void NavHistoryController::select(int section) {
  programmatic_ = true;
  container().set(selectedSectionProvider, section);
  // Selecting the section already shown tells no listener.
  programmatic_ = false;
}

}  // namespace pv
