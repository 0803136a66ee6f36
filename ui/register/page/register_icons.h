// The line icons of the register's toolbar, compact header and status lines,
// drawn in one colour like the shared symbols. UI thread only.
#pragma once

#include <QColor>
#include <QIcon>

namespace pv {

enum class RegisterIcon {
  add,
  edit,
  copy,
  repeat,
  remove,
  openInNew,
  split,
  checklist,
  flag,
  share,
  columns,
  print,
  filterList,
  filterOff,
  moreVertical,
  info,
  restart,
};

[[nodiscard]] QIcon registerIcon(RegisterIcon icon, const QColor& colour, int size = 18);

}  // namespace pv
