// The shell's values that do not follow the document: the shown section,
// the side panel, the navigation history, and the undo stack.
#pragma once

#include "app/state/state_fwd.h"

namespace pv {

class NavHistoryController;
class UndoStack;

extern const ControllerProvider<UndoStack> undoProvider;
extern const ControllerProvider<NavHistoryController> navHistoryProvider;
// The index of the shown main section in the current list of destinations.
extern const SettableProvider<int> selectedSectionProvider;
extern const SettableProvider<bool> sidePanelVisibleProvider;

}  // namespace pv
