// The state cell's in-place editor: the cell shows the current state's
// mark while a menu over it offers Uncleared, Cleared and Reconciled
// (never Imported). Picking another state hands it on; any other ending
// cancels. UI thread only.
#pragma once

#include <QLabel>

#include <functional>

#include "core/enums.h"

class QMenu;

namespace pv {

class InlineStatePicker final : public QLabel {
 public:
  InlineStatePicker(TransactionState current, std::function<void(TransactionState)> onPicked,
                    std::function<void()> onCancel, QWidget* parent = nullptr);

  // The open menu; null before the first frame and after it closed.
  [[nodiscard]] QMenu* menu() const noexcept { return menu_; }

 private:
  void open();
  void ended();

  TransactionState current_;
  std::function<void(TransactionState)> onPicked_;
  std::function<void()> onCancel_;
  QMenu* menu_ = nullptr;
  bool picked_ = false;
  bool over_ = false;
};

}  // namespace pv
