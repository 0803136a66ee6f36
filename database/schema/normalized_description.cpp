#include "database/schema/normalized_description.h"

namespace pv {

QString normalizeDescription(const QString& text) {
  const QString lower = text.toLower();
  QString result;
  result.reserve(lower.size());
  bool inGap = false;
  for (const QChar c : lower) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
      if (inGap && !result.isEmpty()) result.append(u' ');
      inGap = false;
      result.append(c);
    } else {
      inGap = true;
    }
  }
  // Gaps at either end are never written, which is the trim.
  return result;
}

}  // namespace pv
