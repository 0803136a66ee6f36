// Whether an item view is still one. While a view is destroyed its QWidget
// part sends the last events (to the view and its viewport) when the view's
// own parts are already gone: a filter on them asks this before it touches
// the view. A virtual metaObject() answers the stage the destruction is in.
#pragma once

#include <QAbstractItemView>

namespace pv {

[[nodiscard]] inline bool itemViewAlive(const QAbstractItemView& view) {
  return qobject_cast<const QAbstractItemView*>(&view) != nullptr;
}

}  // namespace pv
