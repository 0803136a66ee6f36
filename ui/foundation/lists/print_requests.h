// The print shortcut's requests to the list screens: one counter per
// screen that the shell adds 1 to; a screen prints on each change it sees
// while it is shown. UI thread only.
#pragma once

#include <functional>

class QWidget;

namespace pv {

class StateContainer;
template <class T>
class SettableProvider;

// Each starts at 0, only grows and lives as long as the application.
extern const SettableProvider<int> accountsPrintRequestProvider;
extern const SettableProvider<int> schedulePrintRequestProvider;
extern const SettableProvider<int> portfolioPrintRequestProvider;

// Adds 1 to the counter.
void requestPrint(StateContainer& state, const SettableProvider<int>& counter);

// Calls `onPrint` on every later change of the counter that comes while
// `screen` is visible, for as long as `screen` lives; a change made while
// it is hidden is not acted on later.
void printOnRequest(QWidget& screen, StateContainer& state, const SettableProvider<int>& counter,
                    std::function<void()> onPrint);

}  // namespace pv
