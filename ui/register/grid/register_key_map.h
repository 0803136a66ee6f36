// The register's keys, tried in one order by one event filter on the grid's
// view and one on the register's body (no QShortcut of its own, which would
// make a sequence it shares with the shell ambiguous). In the view it
// answers ShortcutOverride for the keys it takes, so the shell's shortcuts
// yield to them; every other key goes on to the view or the shell. Outside
// the view only the row-action keys are taken, on their key press. Primary
// is Control here. UI thread only.
#pragma once

#include <QObject>

#include <functional>

#include "core/enums.h"

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace pv {

// The commands behind the row-action keys; one left empty takes its key
// and does nothing.
struct RegisterKeyActions {
  std::function<void()> selectAll{};
  std::function<void()> edit{};
  std::function<void()> insert{};
  std::function<void()> remove{};
  std::function<void()> copy{};
  std::function<void()> paste{};
  std::function<void()> duplicate{};
  std::function<void()> rowMenu{};
  std::function<void(TransactionState)> setState{};
  std::function<void(int tag)> toggleTag{};  // the first to ninth tag: 1 to 9
  std::function<void()> clearTags{};
  // The row-action keys are off while it answers true, and while a text
  // field has the focus.
  std::function<bool()> inlineEditOpen{};
};

enum class RegisterKey {
  none,
  selectAll,
  edit,
  insert,
  remove,
  copy,
  paste,
  duplicate,
  rowMenu,
  markCleared,
  markReconciled,
  markUncleared,
  toggleTag,
  clearTags,
};

// What a key means to the register; `tag` gets 1 to 9 for toggleTag.
[[nodiscard]] RegisterKey registerKeyOf(const QKeyEvent& event, int* tag = nullptr);

class RegisterKeyMap final : public QObject {
 public:
  // Filters `view`'s and `body`'s key events; `view` lies inside `body`.
  RegisterKeyMap(QAbstractItemView& view, QWidget& body, QObject* parent = nullptr);

  void setActions(RegisterKeyActions actions) { actions_ = std::move(actions); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] bool rowActionsOn() const;
  [[nodiscard]] bool takes(RegisterKey key, bool inView) const;
  void run(RegisterKey key, int tag);

  QAbstractItemView& view_;
  QWidget& body_;
  RegisterKeyActions actions_;
};

}  // namespace pv
