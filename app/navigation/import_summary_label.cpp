#include "app/navigation/import_summary_label.h"

namespace pv {

QString importSummaryLabel(const QString& key) {
  QString label;
  label.reserve(key.size() + 4);
  for (const QChar c : key) {
    if (c >= u'A' && c <= u'Z') {
      label += u' ';
      label += c.toLower();
    } else {
      label += c;
    }
  }
  if (label.isEmpty()) return key;
  label[0] = label[0].toUpper();
  return label;
}

}  // namespace pv
