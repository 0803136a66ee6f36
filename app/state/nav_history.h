// The main sections the user visited, for back and forward steps. Indexes
// are those of selectedSectionProvider in the current list of destinations.
// The history outlives document switches.
#pragma once

#include <functional>
#include <vector>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

struct NavHistory {
  std::vector<int> back;     // oldest first; a back step goes to the last
  std::vector<int> forward;  // a forward step goes to the last

  friend bool operator==(const NavHistory&, const NavHistory&) = default;
};

class NavHistoryController final : public Controller<NavHistory> {
 public:
  NavHistory build(Ref& ref) override;

  void back();
  void forward();
  // `mapping` gives an old index's place in the new list, negative when
  // gone; `newSelection` is the section to show now.
  void onDestinationsChanged(const std::function<int(int)>& mapping, int newSelection);

 private:
  // Goes to the last section of `from`, the shown one moving onto `to`.
  void step(std::vector<int> NavHistory::*from, std::vector<int> NavHistory::*to);
  void select(int section);
  bool programmatic_ = false;  // set just before this controller selects a section
};

}  // namespace pv
