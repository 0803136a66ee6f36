// One soft-deleted item as the trash dialog lists it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace pv {

struct TrashItem {
  qint64 id = 0;
  QString label;
  friend bool operator==(const TrashItem&, const TrashItem&) = default;
};

}  // namespace pv
