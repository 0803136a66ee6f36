#include "database/schema/tag_color.h"

namespace pv {

quint32 tagDisplayColor(qint64 stored) {
  if (stored == 0) return kDefaultTagColor;
  if (stored > 0 && stored <= 0xFFFFFF) {
    const auto bgr = static_cast<quint32>(stored);
    const quint32 red = bgr & 0xFFU;
    const quint32 green = (bgr >> 8) & 0xFFU;
    const quint32 blue = (bgr >> 16) & 0xFFU;
    return 0xFF000000U | (red << 16) | (green << 8) | blue;
  }
  return static_cast<quint32>(stored);
}

}  // namespace pv
