// The names of the app's line icons (drawn by app_icons.h).
#pragma once

namespace pv {

enum class AppIcon {
  accountBalance,
  add,
  arrowDown,
  arrowDownLeft,
  arrowUp,
  arrowUpRight,
  back,
  backspace,
  chevronDown,
  chevronLeft,
  chevronRight,
  close,
  copy,
  delete_,
  drag,
  edit,
  eye,
  eyeOff,
  flag,
  flask,
  inbox,
  more,
  openExternal,
  savings,
  settings,
  spinner,
  transfer,
  trendingDown,
  trendingUp,
  tune,
  wallet,
};

}  // namespace pv
