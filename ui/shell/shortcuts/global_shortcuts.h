// The main window's global key map: function keys to sections, Alt keys
// through the section history and the side panel, and primary keys for the
// commands of the current section. Many actions only raise a request
// counter that the screen concerned watches. UI thread only.
#pragma once

#include <QKeyCombination>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace pv {

class StateContainer;

struct GlobalShortcut {
  QKeyCombination keys;  // matched exactly: extra modifiers do not match
  std::function<void()> action;
};

inline constexpr const char* kSavedAutomaticallyMessage = "Everything is saved automatically — no action needed.";
inline constexpr const char* kNothingUndoneMessage = "Nothing was undone.";

// The key map in its order. Actions read the state at the key press, not
// here; `context` is the shell, whose window dialogs and messages go over,
// and must outlive the actions; messages go to the message area nearest to
// it, and nowhere when there is none. Also keeps the active portfolio's accounts
// loaded while `context` lives, so that the first jump finds them.
[[nodiscard]] std::vector<GlobalShortcut> buildGlobalShortcuts(QWidget& context, StateContainer& container);

// One shortcut per entry on `owner`, applying while the focus is on it or
// its children and firing on key repeat. A focused control that takes the
// key itself (a text field's undo) keeps it.
void installShortcuts(QWidget& owner, const std::vector<GlobalShortcut>& keyMap);

}  // namespace pv
