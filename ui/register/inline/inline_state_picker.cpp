#include "ui/register/inline/inline_state_picker.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <array>
#include <utility>

namespace pv {

namespace {

struct StateEntry {
  TransactionState state;
  const char* label;
  const char* name;
};

constexpr std::array<StateEntry, 3> kPickableStates{{
    {TransactionState::uncleared, "Uncleared", "inline-state-uncleared"},
    {TransactionState::cleared, "Cleared", "inline-state-cleared"},
    {TransactionState::reconciled, "Reconciled", "inline-state-reconciled"},
}};

}  // namespace

InlineStatePicker::InlineStatePicker(TransactionState current, std::function<void(TransactionState)> onPicked,
                                     std::function<void()> onCancel, QWidget* parent)
    : QLabel(QString::fromLatin1(shortMark(current).data(), static_cast<qsizetype>(shortMark(current).size())),
             parent),
      current_(current),
      onPicked_(std::move(onPicked)),
      onCancel_(std::move(onCancel)) {
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  QTimer::singleShot(0, this, [this] { open(); });
}

void InlineStatePicker::open() {
  if (!isVisible() || width() <= 0 || height() <= 0) {
    over_ = true;
    if (onCancel_) onCancel_();
    return;
  }
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("inline-state-menu"));
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  QAction* initial = nullptr;
  for (const StateEntry& entry : kPickableStates) {
    QAction* action = menu_->addAction(QString::fromLatin1(entry.label));
    action->setObjectName(QString::fromLatin1(entry.name));
    action->setCheckable(true);
    action->setChecked(entry.state == current_);
    if (entry.state == current_) initial = action;
    const TransactionState state = entry.state;
    connect(action, &QAction::triggered, this, [this, state] {
      if (over_) return;
      picked_ = true;
      over_ = true;
      if (state != current_ && onPicked_) {
        onPicked_(state);
      } else if (onCancel_) {
        onCancel_();
      }
    });
  }
  if (initial != nullptr) menu_->setActiveAction(initial);
  // The menu hides before its action fires: the ending is judged after.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] { ended(); });
  });
  menu_->setMinimumWidth(width());
  menu_->popup(mapToGlobal(QPoint(0, 0)), initial);
}

void InlineStatePicker::ended() {
  menu_ = nullptr;
  if (over_ || picked_) return;
  over_ = true;
  if (onCancel_) onCancel_();
}

}  // namespace pv
